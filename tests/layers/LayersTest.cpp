// The layer order of the source tree: a file includes its own folder and the folders its
// layer may see, never a folder above its layer or beside it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The folders each layer may include besides its own: app -> viewers -> view and sources ->
// model -> support -> platform. The image-view module meets its host only through its own
// interfaces, so it sees neither support/ nor model/. res/ (the string table) is beside every
// layer and includes nothing of ours.
const std::map<std::string, std::set<std::string>>& LayerRules() {
    static const std::map<std::string, std::set<std::string>> rules = {
        {"res", {}},
        {"platform", {"res"}},
        {"support", {"platform", "res"}},
        {"model", {"support", "platform", "res"}},
        {"view", {"platform", "res"}},
        {"sources", {"model", "support", "platform", "res"}},
        {"viewers", {"view", "sources", "model", "support", "platform", "res"}},
        {"app", {"viewers", "view", "sources", "model", "support", "platform", "res"}},
    };
    return rules;
}

// Folders outside the layers: they may include any layer, and no layer includes them.
const std::set<std::string> kOutsideFolders = {"sim", "tests", "bench", "tools"};

bool IsSourceFile(const fs::path& path) {
    static const std::set<std::string> extensions = {".h",   ".hh",  ".hpp", ".c",  ".cc",
                                                     ".cpp", ".cxx", ".inl", ".ipp"};
    return extensions.count(path.extension().string()) != 0;
}

struct Include {
    char delimiter = 0; // '"' or '<'
    std::string name;
};

// The include directive on the line, if the line is one ("#  include <x>" counts too).
bool ParseInclude(const std::string& line, Include& include) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') {
        return false;
    }
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) {
        return false;
    }
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) {
        return false;
    }
    const char close = line[i] == '"' ? '"' : '>';
    const size_t end = line.find(close, i + 1);
    if (end == std::string::npos) {
        return false;
    }
    include.delimiter = line[i];
    include.name = line.substr(i + 1, end - i - 1);
    return true;
}

// The top folder of the tree an include names, or "" when it names none of ours. A quoted
// name is looked up beside the including file first, as the compiler does; otherwise names
// are relative to the root, the one include directory of the project's libraries.
std::string IncludedFolder(const fs::path& root, const fs::path& file, const Include& include) {
    fs::path resolved = fs::path(include.name).lexically_normal();
    if (include.delimiter == '"') {
        const fs::path beside = (file.parent_path() / include.name).lexically_normal();
        const bool explicitlyRelative =
            include.name.rfind("./", 0) == 0 || include.name.rfind("../", 0) == 0;
        if (explicitlyRelative || fs::exists(root / beside)) {
            resolved = beside;
        }
    }
    if (resolved.empty() || resolved.is_absolute()) {
        return {};
    }
    const std::string top = resolved.begin()->string();
    if (LayerRules().count(top) == 0 && kOutsideFolders.count(top) == 0) {
        return {};
    }
    return top;
}

struct Violation {
    std::string file; // relative to the root
    int line = 0;
    std::string include; // the directive as written
    std::string layer;
    std::string folder;
};

std::string Describe(const Violation& v) {
    return v.file + ":" + std::to_string(v.line) + ": " + v.include + " (" + v.layer +
           "/ may not include " + v.folder + "/)";
}

struct LayerReport {
    int filesScanned = 0;
    int includesOfOurs = 0; // includes that name a folder of the tree
    std::vector<Violation> violations;
};

// Checks every source file of every layer folder under root.
LayerReport CheckLayers(const fs::path& root) {
    LayerReport report;
    for (const auto& [layer, allowed] : LayerRules()) {
        if (!fs::is_directory(root / layer)) {
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            if (entry.is_regular_file() && IsSourceFile(entry.path())) {
                files.push_back(entry.path().lexically_relative(root));
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            ++report.filesScanned;
            std::ifstream in(root / file);
            std::string text;
            int lineNumber = 0;
            while (std::getline(in, text)) {
                ++lineNumber;
                Include include;
                if (!ParseInclude(text, include)) {
                    continue;
                }
                const std::string folder = IncludedFolder(root, file, include);
                if (folder.empty()) {
                    continue;
                }
                ++report.includesOfOurs;
                if (folder != layer && allowed.count(folder) == 0) {
                    const size_t start = text.find('#');
                    report.violations.push_back(
                        {file.generic_string(), lineNumber, text.substr(start), layer, folder});
                }
            }
        }
    }
    return report;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

struct LayerCase {
    const char* file;
    const char* line; // the second line of the file
    bool allowed;
};

TEST(Layers, IncludesAreJudgedByTheIncludingFilesLayer) {
    const LayerCase cases[] = {
        // Downward and within a layer.
        {"model/M.cpp", "#include \"support/CBXLog.h\"", true},
        {"model/M.cpp", "#include \"CQNStudy.h\"", true},
        {"model/xml/N.cpp", "#include \"../CQNStudy.h\"", true},
        {"viewers/V.cpp", "#include \"view/IDicomImageView.h\"", true},
        {"viewers/V.cpp", "#include \"sources/Loader.h\"", true},
        {"app/A.cpp", "#include \"viewers/Container.h\"", true},
        {"view/window/W.cpp", "#include \"platform/CString.h\"", true},
        {"view/window/W.cpp", "#include \"res/StringTable.h\"", true},
        {"support/S.cpp", "#include \"res/StringTable.h\"", true},
        // Not ours, not directives, or outside the layers.
        {"view/V.cpp", "#include <QWidget>", true},
        {"view/V.cpp", "#include <sys/stat.h>", true},
        {"view/V.cpp", "// #include \"support/CBXLog.h\"", true},
        {"tests/view/T.cpp", "#include \"support/CBXLog.h\"", true},
        {"sim/wdec/D.cpp", "#include \"view/decode/DIVWavelet.h\"", true},
        {"view/Notes.txt", "#include \"support/CBXLog.h\"", true},
        // Above the layer, or a folder the layer may not see.
        {"view/window/W.cpp", "#include \"support/CBXLog.h\"", false},
        {"view/V.h", "#include \"model/CQNStudy.h\"", false},
        {"view/V.cpp", "#include \"sources/Loader.h\"", false},
        {"sources/S.cpp", "#include \"view/IDicomImageView.h\"", false},
        {"model/M.cpp", "#include \"view/IDicomImageView.h\"", false},
        {"model/M.cpp", "#include \"viewers/Container.h\"", false},
        {"support/S.cpp", "#include \"model/CQNStudy.h\"", false},
        {"platform/P.h", "  #  include <support/CBXLog.h>", false},
        {"res/R.cpp", "#include \"platform/CString.h\"", false},
        {"model/xml/N.cpp", "#include \"../../view/IDicomImageView.h\"", false},
        {"app/A.cpp", "#include \"tests/common/TestEnvironment.h\"", false},
        {"model/M.cpp", "#include \"sim/wdec/WDec.h\"", false},
        {"viewers/V.cpp", "#include \"bench/view/CtSlice.h\"", false},
    };
    for (const LayerCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        const fs::path root = testenv::MakeTempDir("layers");
        WriteFile(root / c.file, std::string("// fixture\n") + c.line + "\n");
        // A file beside the including one, so that a quoted name could also mean it.
        WriteFile(root / fs::path(c.file).parent_path() / "CQNStudy.h", "\n");
        const LayerReport report = CheckLayers(root);
        if (c.allowed) {
            EXPECT_TRUE(report.violations.empty()) << Describe(report.violations.front());
            continue;
        }
        ASSERT_EQ(report.violations.size(), 1u);
        const Violation& v = report.violations.front();
        EXPECT_EQ(v.file, c.file);
        EXPECT_EQ(v.line, 2);
        EXPECT_EQ(v.include, std::string(c.line).substr(std::string(c.line).find('#')));
    }
}

TEST(Layers, ReportsEveryOffendingLineOfAFile) {
    const fs::path root = testenv::MakeTempDir("layers");
    WriteFile(root / "view/V.cpp", "#include \"platform/CString.h\"\n"
                                   "#include \"support/CBXLog.h\"\n"
                                   "\n"
                                   "#include \"model/CQNStudy.h\"\n");
    const LayerReport report = CheckLayers(root);
    EXPECT_EQ(report.filesScanned, 1);
    EXPECT_EQ(report.includesOfOurs, 3);
    ASSERT_EQ(report.violations.size(), 2u);
    EXPECT_EQ(Describe(report.violations[0]),
              "view/V.cpp:2: #include \"support/CBXLog.h\" (view/ may not include support/)");
    EXPECT_EQ(Describe(report.violations[1]),
              "view/V.cpp:4: #include \"model/CQNStudy.h\" (view/ may not include model/)");
}

TEST(Layers, TheSourceTreeKeepsItsLayers) {
    const LayerReport report = CheckLayers(ZR_SOURCE_DIR);
    // The tree was found and read: its layers include each other hundreds of times.
    EXPECT_GT(report.filesScanned, 100);
    EXPECT_GT(report.includesOfOurs, 100);
    std::ostringstream list;
    for (const Violation& v : report.violations) {
        list << "\n  " << Describe(v);
    }
    EXPECT_TRUE(report.violations.empty()) << "includes against the layer order:" << list.str();
}

} // namespace
