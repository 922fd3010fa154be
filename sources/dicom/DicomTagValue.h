// One attribute of a DICOM file as text.
#pragma once

#include "platform/CString.h"

// The value of the element (group, element) in file, or every occurrence of it at one
// nesting depth. Group and element are hexadecimal texts with or without "0x" ("0008",
// "0x1155"); depth is the number of sequences that enclose the element (0 for a top-level or
// meta-header element). The value is DCMTK's normalised text of the element (a multi-valued
// element gives its values joined by "\"); with allOccurrences the values of every hit at
// that depth are joined by "\", in file order, otherwise it is the first such hit's.
//
// Empty when the file path is empty, the tag texts are not hexadecimal numbers of at most
// four digits, the file cannot be read whole (a toolkit failure or exception, a length longer
// than the data after it, a deflated file inflating past its bound), or no hit has the wanted
// depth. Values longer than 4096 bytes stay in the file unless they are the ones asked for, so
// a huge pixel element is never read. Any thread; everything is local to the call; throws only
// std::bad_alloc.
CString GetDicomTagValue(const CString& file, const CString& group, const CString& element,
                         int depth, bool allOccurrences);
