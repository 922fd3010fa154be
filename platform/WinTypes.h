// Small value types that the viewer's interfaces use in their signatures.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using COLORREF = std::uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Colour in 0x00BBGGRR order.
constexpr COLORREF RGB(int r, int g, int b) {
    // Each channel is masked to 8 bits before shifting, so RGB(255, 128, 0) gives 0x000080FF. An
    // out-of-range value such as 256 wraps to 0 rather than spilling into the next channel.
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(COLORREF c) {
    // Takes the second byte: for 0x000080FF, shifting right by 8 and masking gives 0x80, which is
    // 128.
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(COLORREF c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

struct POINT {
    long x = 0;
    long y = 0;
    friend bool operator==(const POINT&, const POINT&) = default;
};

struct SIZE {
    long cx = 0;
    long cy = 0;
    friend bool operator==(const SIZE&, const SIZE&) = default;
};

// Rectangle with exclusive right and bottom edges.
struct RECT {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
    // A rectangle whose right edge equals its left has zero width and counts as empty. An inverted
    // rectangle is empty as well, even though Width() is then negative.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(POINT p) const {
        // The right and bottom edges are exclusive: with left 0 and right 10, x = 10 lies outside.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    friend bool operator==(const RECT&, const RECT&) = default;
};

// A local date and time, field by field.
struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};
