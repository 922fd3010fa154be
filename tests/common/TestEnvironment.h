// What every test program shares: a private folder tree for HOME, TMPDIR and the XDG
// folders, made before the first test and removed after the last, and the test data.
#pragma once

#include <string>

namespace testenv {

// The root of this run's private folder tree.
const std::string& Root();
// A fresh empty folder under the root, for one test.
std::string MakeTempDir(const std::string& hint = "t");
// A file of pydicom's test data.
std::string PydicomFile(const std::string& name);

} // namespace testenv
