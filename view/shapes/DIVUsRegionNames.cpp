/*
 * Turns numeric ultrasound-region codes into display names by indexing fixed text tables, one per
 * kind of code. Each public function is one call of the shared bounds-checked lookup with its own
 * fallback text.
 */
#include "view/shapes/DIVUsRegionNames.h"

#include <array>
#include <span>

namespace {

// Entry 0 is empty in this table and the next two, so code 0 names nothing.
constexpr std::array<const char*, 6> kSpatialFormats = {
    "",          "2D(tissue or flow)", "M-Mode(tissue or flow)", "Spectral(CW or PW Doppler)",
    "Wave form", "Graphics",
};

constexpr std::array<const char*, 12> kDataTypes = {
    "",
    "Tissue",
    "Color Flow",
    "PW Spectral Doppler",
    "CW Spectral Doppler",
    "Doppler Mean Trace",
    "Doppler Mode Trace",
    "Doppler Max Trace",
    "Volume Trace",
    "d(volume)/dt Trace",
    "ECG Trace",
    "Pulse Trace",
};

constexpr std::array<const char*, 13> kUnits = {
    "",         "%",      "dB",  "cm",      "sec", "hz",
    "db/sec",   "cm/sec", "cm2", "cm2/sec", "cm3", "cm3/sec",
    "\xC2\xB0", // the degree sign
};

// Indexed like kUnits.
constexpr std::array<const char*, 13> kQuantities = {
    "None",     "Percent", "Level",     "Distance", "Time",      "Frequency", "Level Rate",
    "Velocity", "Area",    "Area Rate", "Volume",   "Flow Rate", "Angle",
};

// The span accepts any of the arrays, so one check serves tables of 6, 12 and 13 entries. For
// example, unit code 7 gives "cm/sec", while 13, one past the last index, gives absent.
CString Lookup(std::span<const char* const> table, std::uint32_t code, const char* absent) {
    return code < table.size() ? CString(table[code]) : CString(absent);
}

} // namespace

CString DIVUsSpatialFormatName(std::uint32_t code) {
    return Lookup(kSpatialFormats, code, "");
}

CString DIVUsDataTypeName(std::uint32_t code) {
    return Lookup(kDataTypes, code, "");
}

CString DIVUsPhysicalUnitName(std::uint32_t code) {
    return Lookup(kUnits, code, "");
}

CString DIVUsQuantityName(std::uint32_t code) {
    return Lookup(kQuantities, code, kQuantities[0]);
}
