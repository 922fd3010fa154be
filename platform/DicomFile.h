// Reading a DICOM file from disk with the toolkit, with its cost bounded by the file's size.
#pragma once

#include <cstdint>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctypes.h>
#include <dcmtk/ofstd/ofcond.h>

class DcmFileFormat;

namespace platform {

// Values longer than this stay in the file until they are used.
inline constexpr Uint32 kDicomMaxReadLength = 4096;

// A deflated data set may inflate to at most this many times its compressed size, plus
// kDicomInflationAllowance bytes (a small blank image compresses far better than the ratio).
inline constexpr unsigned kDicomInflationRatio = 128;
inline constexpr std::uint64_t kDicomInflationAllowance = std::uint64_t{8} << 20;

// The failures LoadDicomFile reports besides the toolkit's own conditions.
extern const OFConditionConst kDicomNotARegularFile;
extern const OFConditionConst kDicomInflatesTooFar;
// The toolkit threw while reading; the condition's text names what it threw.
extern const OFConditionConst kDicomToolkitThrew;

// Reads the regular file at path into file, with or without meta header, its transfer syntax
// detected, group lengths as groupLength says, and values longer than kDicomMaxReadLength
// left in the file until used. That holds for deflated files too: their longer values are
// inflated again from the file when used.
//
// Every length in the file is checked against the bytes that follow it before any value is
// loaded, so no value is ever allocated larger than the data that holds it; a deflated data
// set is refused once it inflates past its bound (kDicomInflatesTooFar). Anything the toolkit
// throws while reading becomes kDicomToolkitThrew. On any failure file is left empty (a
// meta header and a data set without elements), never half read.
//
// The toolkit's condition, good on success. Any thread; file is the caller's and must not be
// used by another thread meanwhile.
OFCondition LoadDicomFile(DcmFileFormat& file, const std::string& path,
                          E_GrpLenEncoding groupLength = EGL_noChange);

} // namespace platform
