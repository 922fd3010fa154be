// The readers behind DIVPicture, one per file format. Each takes the whole file and fills the
// picture as DIVPicture describes (rows bottom-up, blue first, depth 1, 4, 8 or 24), or
// returns false and leaves no picture. Outside input: every size in a file is checked against
// the file before it is used. 1-bit pictures are stored so that a set bit is the brighter
// of the two colours.
#pragma once

#include <cstdint>
#include <vector>

class DIVPicture;

namespace picture {

bool ReadBmp(const std::vector<std::uint8_t>& file, DIVPicture& picture);
bool ReadJpeg(const std::vector<std::uint8_t>& file, DIVPicture& picture);
// PNG, and the MNG and JNG members of the family (their first frame, through ReadMng).
bool ReadPng(const std::vector<std::uint8_t>& file, DIVPicture& picture);
bool ReadMng(const std::vector<std::uint8_t>& file, DIVPicture& picture);
bool ReadTiff(const std::vector<std::uint8_t>& file, DIVPicture& picture);
// PBM, PGM and PPM, plain and raw.
bool ReadPnm(const std::vector<std::uint8_t>& file, DIVPicture& picture);
// Camera raw files (CR2 and the other formats LibRaw reads), demosaiced to 24 bits (8 for a
// monochrome sensor).
bool ReadCameraRaw(const std::vector<std::uint8_t>& file, DIVPicture& picture);

// Makes a set bit the brighter colour of a 1-bit picture: swaps the two palette entries and
// inverts the bits when the first is brighter than the second.
void MakeSetBitsBright(DIVPicture& picture);

} // namespace picture
