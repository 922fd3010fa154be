// The names of the codes of an ultrasound region: spatial format, data type and physical
// units, and the quantity each unit measures. Each table is read through its one lookup,
// which answers an empty text for code 0 and for any code past the table (the codes come
// from files).
#pragma once

#include <cstdint>

#include "platform/CString.h"

// "2D(tissue or flow)" for 1 up to "Graphics" for 5.
CString DIVUsSpatialFormatName(std::uint32_t code);
// "Tissue" for 1 up to "Pulse Trace" for 11.
CString DIVUsDataTypeName(std::uint32_t code);
// "%" for 1, "cm" for 3, "sec" for 4, "cm/sec" for 7 up to the degree sign for 12.
CString DIVUsPhysicalUnitName(std::uint32_t code);
// What a unit measures: "Distance" for cm, "Time" for sec, "Velocity" for cm/sec and so on;
// "None" for code 0 and codes past the table.
CString DIVUsQuantityName(std::uint32_t code);
