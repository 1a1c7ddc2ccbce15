#include "html_entities.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "char_class.h"
#include "html_name_table.h"
#include "utf8.h"

namespace tovelin {
namespace html {

namespace {

struct NamedRow {
    const char* name; // without the '&'
    const char* text; // UTF-8
};

// Sorted by name in byte order.
constexpr NamedRow namedRows[] = {
#include "html_entities.inc"
};

// The longest name in the list and the longest one without a ';'.
constexpr std::size_t longestName = 32;
constexpr std::size_t longestNameWithoutSemicolon = 6;

// The rows by their names.
inline constexpr NameTable<NamedRow, std::size(namedRows), 8192> nameTable(namedRows);

// The row whose name is exactly [p, p + length); null when none.
const NamedRow* findName(const char* p, std::size_t length) {
    return nameTable.find(std::string_view(p, length));
}

// The characters of windows-1252 at 0x80 to 0x9F, which numeric references
// to those values stand for; 0 where that code page has none.
constexpr std::uint16_t windows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr std::uint32_t replacementCharacter = 0xFFFD;

// Decodes "&#..." at p; returns p when no digit follows.
const char* decodeNumeric(const char* p, const char* end, std::string& out) {
    const char* q = p + 2;
    const bool hex = q < end && (*q == 'x' || *q == 'X');
    if (hex)
        ++q;
    const char* digits = q;
    std::uint64_t value = 0;
    // Past U+10FFFF the value only has to stay too large.
    constexpr std::uint64_t cap = 0x110000;
    for (; q < end; ++q) {
        const int digit = chars::digitValue(*q, hex);
        if (digit < 0)
            break;
        value =
            std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<unsigned>(digit), cap);
    }
    if (q == digits)
        return p;
    if (q < end && *q == ';')
        ++q;
    appendUtf8(numericReferenceCharacter(value), out);
    return q;
}

} // namespace

NamedReference matchNamedReference(const char* p, const char* end) {
    std::size_t run = 0;
    while (run <= longestName && p + run < end && chars::isAsciiAlphanumeric(p[run]))
        ++run;
    if (run > 0 && run < longestName && p + run < end && p[run] == ';') {
        if (const NamedRow* row = findName(p, run + 1))
            return {run + 1, row->text};
    }
    for (std::size_t length = std::min(run, longestNameWithoutSemicolon); length > 0; --length) {
        if (const NamedRow* row = findName(p, length))
            return {length, row->text};
    }
    return {0, nullptr};
}

std::uint32_t numericReferenceCharacter(std::uint64_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return replacementCharacter;
    if (value >= 0x80 && value <= 0x9F && windows1252[value - 0x80] != 0)
        return windows1252[value - 0x80];
    return static_cast<std::uint32_t>(value);
}

void appendUtf8(std::uint32_t c, std::string& out) {
    char bytes[utf8::maxBytes];
    out.append(bytes, utf8::write(c, bytes));
}

const char* decodeReference(const char* p, const char* end, bool inAttribute, std::string& out) {
    if (p + 1 >= end)
        return p;
    if (p[1] == '#')
        return decodeNumeric(p, end, out);
    const NamedReference match = matchNamedReference(p + 1, end);
    if (match.length == 0)
        return p;
    const char* after = p + 1 + match.length;
    if (inAttribute && p[match.length] != ';' && after < end &&
        (*after == '=' || chars::isAsciiAlphanumeric(*after)))
        return p;
    out += match.text;
    return after;
}

void appendDecoded(const char* begin, const char* end, bool inAttribute, std::string& out) {
    const char* p = begin;
    while (p < end) {
        const void* found = std::memchr(p, '&', static_cast<std::size_t>(end - p));
        const char* amp = found ? static_cast<const char*>(found) : end;
        out.append(p, static_cast<std::size_t>(amp - p));
        if (amp == end)
            return;
        p = decodeReference(amp, end, inAttribute, out);
        if (p == amp) {
            out += '&';
            ++p;
        }
    }
}

} // namespace html
} // namespace tovelin
