// Tests: DICOM files made to hurt whoever reads them with the toolkit, each a few hundred
// bytes to a few kilobytes, written with DCMTK calls or byte by byte. Every one is a
// presentation state ("PR", Grayscale Softcopy Presentation State Storage) of its own patient
// that refers to the image "1.2.3.4" two sequences deep, so each reader would use it if it
// read it.
#pragma once

#include <string>
#include <vector>

namespace crafted {

// The image every crafted file refers to (Referenced SOP Instance UID at depth 2).
inline constexpr const char* kReferencedImage = "1.2.3.4";

// A directory record whose Directory Record Type is a code string of 36 characters: DCMTK
// 3.6.7 throws std::out_of_range while it reads the file. Explicit VR with meta header.
std::string WriteThrowingRecord(const std::string& path);

// Implicit VR with meta header; its Referenced SOP Instance UID claims 1.6 GB of the few
// bytes left in the file.
std::string WriteValueLongerThanTheFile(const std::string& path);

// Deflated; its pixel data claims 1 GiB and holds 64 KiB (the whole file is a few hundred
// bytes).
std::string WriteDeflatedValueLongerThanItsData(const std::string& path);

// Deflated; 16 MiB of pixel data, all zeros, compressed to about 16 KiB.
std::string WriteDeflatedBomb(const std::string& path);

struct HostileFile {
    const char* name;
    std::string (*write)(const std::string& path);
    // The toolkit throws while reading it, so what it was building is never freed.
    bool throws;
};

// All of the above.
const std::vector<HostileFile>& HostileFiles();

} // namespace crafted
