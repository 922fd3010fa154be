/*
 * Implements CString over a std::string m_s, using int indices. Out-of-range indices and counts
 * are clamped or turned into no-ops and -1 results instead of throwing. Case changes and
 * case-insensitive comparison touch only ASCII letters, so bytes of 0x80 and above pass through
 * unchanged. Formatting measures with vsnprintf and then writes in place.
 */
#include "CString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char ToUpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

const char* const kWhitespace = " \t\r\n\v\f";

} // namespace

// Bytes are compared lowered and unsigned, so non-ASCII bytes sort after all ASCII. On an equal
// prefix the shorter string is less: "abc" against "ABCd" gives -1.
int CompareNoCaseAscii(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

char CString::GetAt(int i) const {
    return (i >= 0 && i < GetLength()) ? m_s[static_cast<size_t>(i)] : '\0';
}

void CString::SetAt(int i, char ch) {
    if (i >= 0 && i < GetLength()) {
        m_s[static_cast<size_t>(i)] = ch;
    }
}

// The count is clamped to 0..length, so Left(-3) gives "" and Left(99) gives the whole string.
CString CString::Left(int count) const {
    return CString(m_s.substr(0, static_cast<size_t>(Clamp(count, 0, GetLength()))));
}

// For "hello", Right(2) clamps n to 2 and takes substr(3), which is "lo".
CString CString::Right(int count) const {
    const int n = Clamp(count, 0, GetLength());
    return CString(m_s.substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first) const {
    return Mid(first, GetLength());
}

// first is clamped before count, so count is limited to what is left. For "hello", Mid(3, 10)
// gives "lo" and Mid(-2, 2) gives "he".
CString CString::Mid(int first, int count) const {
    first = Clamp(first, 0, GetLength());
    count = Clamp(count, 0, GetLength() - first);
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

// Unlike the substring Find below, a start equal to the length gives -1 here.
int CString::Find(char ch, int start) const {
    if (start < 0 || start >= GetLength()) {
        return -1;
    }
    const size_t pos = m_s.find(ch, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// start may equal the length, so an empty sub is found at start, even at the end.
int CString::Find(const char* sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) {
        return -1;
    }
    const size_t pos = m_s.find(sub, static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
    const size_t pos = m_s.rfind(ch);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* chars) const {
    if (!chars || !*chars) {
        return -1;
    }
    const size_t pos = m_s.find_first_of(chars);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(char oldCh, char newCh) {
    int n = 0;
    for (char& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    }
    return n;
}

int CString::Replace(const char* oldS, const char* newS) {
    if (!oldS || !*oldS) {
        return 0;
    }
    const std::string from(oldS);
    const std::string to(newS ? newS : "");
    int n = 0;
    std::string out;
    size_t pos = 0;
    // The search resumes after each match, so matches do not overlap: "aaa" with "aa" replaced by
    // "X" becomes "Xa". A replacement containing oldS is never searched again.
    for (size_t hit; (hit = m_s.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(m_s, pos, hit - pos);
        out += to;
        ++n;
    }
    if (n > 0) {
        out.append(m_s, pos, std::string::npos);
        m_s = std::move(out);
    }
    return n;
}

int CString::Remove(char ch) {
    const size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int index, char ch) {
    return Insert(index, std::string(1, ch).c_str());
}

// The index is clamped, so Insert(99, "x") appends. The new length is returned.
int CString::Insert(int index, const char* s) {
    if (s) {
        m_s.insert(static_cast<size_t>(Clamp(index, 0, GetLength())), s);
    }
    return GetLength();
}

// An index outside the string or a non-positive count changes nothing. A count past the end erases
// to the end, because std::string::erase limits it.
int CString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0) {
        m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    }
    return GetLength();
}

CString& CString::MakeUpper() {
    std::transform(m_s.begin(), m_s.end(), m_s.begin(), ToUpperAscii);
    return *this;
}

CString& CString::MakeLower() {
    std::transform(m_s.begin(), m_s.end(), m_s.begin(), ToLowerAscii);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}
CString& CString::Trim(char ch) {
    return TrimRight(ch).TrimLeft(ch);
}
CString& CString::Trim(const char* set) {
    return TrimRight(set).TrimLeft(set);
}
CString& CString::TrimLeft() {
    return TrimLeft(kWhitespace);
}
CString& CString::TrimRight() {
    return TrimRight(kWhitespace);
}

CString& CString::TrimLeft(char ch) {
    const char set[2] = {ch, '\0'};
    return TrimLeft(set);
}

CString& CString::TrimRight(char ch) {
    const char set[2] = {ch, '\0'};
    return TrimRight(set);
}

CString& CString::TrimLeft(const char* set) {
    if (set && *set) {
        // When every character is in the set, find_first_not_of gives npos, and the min with size
        // erases the whole string.
        m_s.erase(0, std::min(m_s.find_first_not_of(set), m_s.size()));
    }
    return *this;
}

CString& CString::TrimRight(const char* set) {
    if (set && *set) {
        const size_t last = m_s.find_last_not_of(set);
        // An npos result means every character is in the set, and erase(0) empties the string.
        m_s.erase(last == std::string::npos ? 0 : last + 1);
    }
    return *this;
}

// Leading delimiters from start are skipped, and the token runs to the next delimiter; start then
// moves past it. For "a,,b" with ",": first "a" with start 2, then "b" with start 4, then "" with
// start -1.
CString CString::Tokenize(const char* tokens, int& start) const {
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return CString();
    }
    if (!tokens || !*tokens) {
        // With no delimiters, the rest of the string is one token.
        CString rest = Mid(start);
        start = GetLength();
        return rest;
    }
    const size_t begin = m_s.find_first_not_of(tokens, static_cast<size_t>(start));
    if (begin == std::string::npos) {
        start = -1;
        return CString();
    }
    size_t end = m_s.find_first_of(tokens, begin);
    if (end == std::string::npos) {
        end = m_s.size();
    }
    start = static_cast<int>(end == m_s.size() ? end : end + 1);
    return CString(m_s.substr(begin, end - begin));
}

void CString::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    AppendFormatV(fmt, args);
    va_end(args);
}

void CString::FormatV(const char* fmt, va_list args) {
    m_s.clear();
    AppendFormatV(fmt, args);
}

void CString::AppendFormatV(const char* fmt, va_list args) {
    if (!fmt) {
        return;
    }
    va_list copy;
    // The list is copied because the measuring call consumes it, and args is still needed for the
    // second call.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // An empty result or a format error leaves m_s unchanged, so after FormatV's clear it is "".
    if (n <= 0) {
        return;
    }
    const size_t old = m_s.size();
    // One extra byte holds vsnprintf's terminator and is trimmed afterwards.
    m_s.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(m_s.data() + old, static_cast<size_t>(n) + 1, fmt, args);
    m_s.resize(old + static_cast<size_t>(n));
}

int CString::Compare(const char* other) const {
    // A null argument compares as "", and std::string's sign result is normalised to -1, 0 or 1.
    const int r = m_s.compare(other ? other : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* other) const {
    return CompareNoCaseAscii(m_s, other ? other : "");
}
