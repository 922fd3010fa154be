/*
 * Provides trimming, splitting, integer texts in any radix, decimal parsing with clamping, random
 * digit strings, printf-style formatting and errno texts. Both integer-to-text functions build
 * their digits in UnsignedToString. SplitString trims every token with kTokenTrim, and SplitText
 * only maps null pointers to empty texts before calling it. RandomDigits keeps one generator
 * behind a mutex, so concurrent callers take turns drawing from one sequence.
 */
#include "TextUtils.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

namespace {

const char* const kTokenTrim = "\r\n\t ";

// Digits are put in front one per division, least significant first: 255 in radix 16 gives "f",
// then "ff". The do-while makes zero give "0"; a radix outside 2 to 36 gives an empty text.
template <typename U> std::string UnsignedToString(U value, int radix, bool negative) {
    if (radix < 2 || radix > 36) {
        return {};
    }
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % static_cast<U>(radix)]);
        value /= static_cast<U>(radix);
    } while (value != 0);
    if (negative) {
        out.insert(out.begin(), '-');
    }
    return out;
}

} // namespace

// A null or empty set returns the text unchanged; a text made only of set characters becomes
// empty.
std::string TrimLeft(const std::string& text, const char* set) {
    if (!set || !*set) {
        return text;
    }
    const size_t first = text.find_first_not_of(set);
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string TrimRight(const std::string& text, const char* set) {
    if (!set || !*set) {
        return text;
    }
    const size_t last = text.find_last_not_of(set);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string Trim(const std::string& text, const char* set) {
    return TrimLeft(TrimRight(text, set), set);
}

int SplitString(const std::string& text, const std::string& separator,
                std::vector<std::string>* tokens, bool skipEmpty, bool quoted) {
    if (!tokens) {
        return 0;
    }
    tokens->clear();
    if (separator.empty()) {
        return 0;
    }
    // Tokens are trimmed before the skipEmpty test, so a token of blanks counts as empty.
    auto append = [&](const std::string& raw) {
        std::string token = Trim(raw, kTokenTrim);
        if (!token.empty() || !skipEmpty) {
            tokens->push_back(std::move(token));
        }
    };
    size_t pos = 0;
    while (pos < text.size()) {
        // A quote counts only as the first byte after a separator, before any trimming. Example:
        // text `a, "b,c" ,d` with "," gives "a", `"b`, `c"` and "d", because a blank stands before
        // the quote.
        if (quoted && text[pos] == '"') {
            const size_t close = text.find('"', pos + 1);
            if (close == std::string::npos) {
                // An unclosed quote takes the rest of the text as one token, without the quote.
                append(text.substr(pos + 1));
                break;
            }
            append(text.substr(pos + 1, close - pos - 1));
            // Whatever stands between the closing quote and the next separator is dropped.
            const size_t next = text.find(separator, close + 1);
            if (next == std::string::npos) {
                break;
            }
            pos = next + separator.size();
            continue;
        }
        const size_t hit = text.find(separator, pos);
        if (hit == std::string::npos) {
            append(text.substr(pos));
            break;
        }
        append(text.substr(pos, hit - pos));
        // A separator at the very end leaves pos equal to the size, so "a,b," gives two tokens.
        pos = hit + separator.size();
    }
    return static_cast<int>(tokens->size());
}

int SplitText(const char* text, const char* separator, std::vector<std::string>* tokens,
              bool skipEmpty, bool quoted) {
    return SplitString(text ? text : "", separator ? separator : "", tokens, skipEmpty, quoted);
}

bool IsAlphabetic(const std::string& text) {
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
            return false;
        }
    }
    return true;
}

std::string IntToString(int value, int radix) {
    if (radix == 10 && value < 0) {
        // The negation is done unsigned so INT_MIN works: 0u - 2147483648u is 2147483648, shown as
        // "-2147483648". Other radixes show the bits: -1 in radix 16 gives "ffffffff".
        return UnsignedToString(0u - static_cast<unsigned>(value), radix, true);
    }
    return UnsignedToString(static_cast<unsigned>(value), radix, false);
}

std::string Int64ToString(std::int64_t value, int radix) {
    using U = std::uint64_t;
    if (radix == 10 && value < 0) {
        return UnsignedToString(U{0} - static_cast<U>(value), radix, true);
    }
    return UnsignedToString(static_cast<U>(value), radix, false);
}

int StringToInt(const std::string& text) {
    size_t i = 0;
    // Space and '\t' through '\r' are the C locale's white space.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at INT_MAX + 1 keeps the long long from overflowing on long digit runs and still
        // lets "-2147483648" end as INT_MIN, while "2147483648" clamps to INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value =
                static_cast<long long>(INT_MAX) + 1; // keep going to the end; the value is clamped
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::string RandomDigits(int count) {
    static std::mutex m;
    // Seeded once, from random_device, on the first call; function-local statics are initialised
    // once even with threads.
    static std::mt19937 generator{std::random_device{}()};
    std::string out;
    std::lock_guard lock(m);
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>('0' + generator() % 10);
    }
    return out;
}

std::string FormatToString(const char* format, ...) {
    if (!format) {
        return {};
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A va_list can be walked once, so the length is measured with a copy; a negative or zero
    // length gives an empty text. The buffer gets one extra byte for the terminating zero, then is
    // cut back.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

std::string GetErrorText(const std::string& defaultText, int code) {
    if (code < 0) {
        code = errno;
    }
    char buf[256];
    // The GNU strerror_r returns the text's address, which may be buf or a static text, rather
    // than an int.
    const char* text = strerror_r(code, buf, sizeof buf); // GNU form
    // Texts beginning with "Unknown error" are how the C library names numbers it does not know;
    // they give defaultText.
    if (!text || !*text || std::strncmp(text, "Unknown error", 13) == 0) {
        return defaultText;
    }
    return text;
}
