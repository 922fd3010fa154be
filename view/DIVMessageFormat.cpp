/*
 * Fills a pattern in one left-to-right scan: ordinary characters are copied and "%" starts an
 * escape; DIVFormatString only loads the pattern by id first.
 */
#include "view/DIVMessageFormat.h"

#include <vector>

#include "view/DIVStrings.h"

CString DIVFormatMessage(const CString& pattern, std::initializer_list<DIVMessageArg> args) {
    const std::vector<DIVMessageArg> inserts(args);
    const std::string& in = pattern.str();
    std::string out;
    out.reserve(in.size() + 32);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A "%" at the very end is copied as it is, so "50%" stays "50%".
        if (in[i] != '%' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char next = in[i + 1];
        if (next == 'n') {
            out += '\n';
            ++i;
        } else if (next == '%') {
            out += '%';
            ++i;
        } else if (next >= '1' && next <= '9') {
            // Only one digit is read, so "%1" uses index 0 and "%10" is insert 1 followed by "0".
            const std::size_t index = static_cast<std::size_t>(next - '1');
            if (index < inserts.size()) {
                out += inserts[index].Text();
            }
            i += 1;
            // An optional type between exclamation marks ("!s!", "!d!").
            if (i + 1 < in.size() && in[i + 1] == '!') {
                // The type is skipped up to its closing "!". With no closing mark the "!" is
                // copied as text, so "%1!s!x" with "a" gives "ax".
                const std::size_t close = in.find('!', i + 2);
                if (close != std::string::npos) {
                    i = close;
                }
            }
        } else {
            // An unknown escape such as "%x" keeps its "%", and the "x" follows on the next pass.
            out += in[i];
        }
    }
    return CString(std::move(out));
}

CString DIVFormatString(unsigned id, std::initializer_list<DIVMessageArg> args) {
    return DIVFormatMessage(DIVLoadString(id), args);
}
