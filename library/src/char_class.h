// Character classes of the parser, as one constexpr table of bit flags.
#ifndef TOVELIN_SRC_CHAR_CLASS_H
#define TOVELIN_SRC_CHAR_CLASS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovelin {
namespace chars {

constexpr bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// The characters that end an element name in a start tag (not form feed or
// vertical tab).
constexpr bool endsElementName(unsigned char c) {
    return c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\r' || c == '\n';
}
// An attribute name ends only at a space or '='.
constexpr bool endsAttributeName(unsigned char c) {
    return c == ' ' || c == '=';
}
// An end-tag name, like an unquoted attribute value, ends at a space or '>'.
constexpr bool endsEndTagName(unsigned char c) {
    return c == ' ' || c == '>';
}

enum Flag : std::uint8_t {
    Space = 1,
    ElementNameStop = 2,
    AttributeNameStop = 4,
    EndTagNameStop = 8,
};

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        auto c = static_cast<unsigned char>(i);
        table[i] = static_cast<std::uint8_t>((isSpace(c) ? Space : 0) |
                                             (endsElementName(c) ? ElementNameStop : 0) |
                                             (endsAttributeName(c) ? AttributeNameStop : 0) |
                                             (endsEndTagName(c) ? EndTagNameStop : 0));
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> table = makeTable();

inline bool has(char c, Flag flag) {
    return (table[static_cast<unsigned char>(c)] & flag) != 0;
}

// The first character at or after p with flag, or null when the text ends
// first.
inline const char* findFlag(const char* p, Flag flag) {
    for (; *p; ++p) {
        if (has(*p, flag))
            return p;
    }
    return nullptr;
}

// The first c in [p, end), or end. Short ranges, the usual names and
// values, are scanned here rather than through a call to memchr.
inline const char* findByte(const char* p, const char* end, char c) {
    if (end - p >= 32) {
        const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
        return found ? static_cast<const char*>(found) : end;
    }
    while (p != end && *p != c)
        ++p;
    return p;
}

// The first byte of [p, end) that is a or b, or end; a byte of 0 stands for
// none and is never looked for.
inline const char* findEither(const char* p, const char* end, char a, char b) {
    if (!a)
        a = b;
    if (!b)
        b = a;
    if (!a)
        return end;
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i wantA = _mm_set1_epi8(a);
        const __m128i wantB = _mm_set1_epi8(b);
        for (; end - p >= 16; p += 16) {
            __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            int mask = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(block, wantA), _mm_cmpeq_epi8(block, wantB)));
            if (mask)
                return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p != end && *p != a && *p != b)
        ++p;
    return p;
}

// Case folding for A to Z only.
constexpr char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace chars
} // namespace tovelin

#endif
