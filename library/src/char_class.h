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
// Standard XML ends those names at any of its white space: space, TAB, CR, LF.
constexpr bool isXmlSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum Flag : std::uint8_t {
    Space = 1,
    ElementNameStop = 2,
    AttributeNameStop = 4,
    EndTagNameStop = 8,
    Terminator = 16, // the byte 0 alone
    XmlAttributeNameStop = 32,
    XmlEndTagNameStop = 64,
};

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        auto c = static_cast<unsigned char>(i);
        table[i] = static_cast<std::uint8_t>(
            (isSpace(c) ? Space : 0) | (endsElementName(c) ? ElementNameStop : 0) |
            (endsAttributeName(c) ? AttributeNameStop : 0) |
            (endsEndTagName(c) ? EndTagNameStop : 0) | (c == 0 ? Terminator : 0) |
            (endsAttributeName(c) || isXmlSpace(c) ? XmlAttributeNameStop : 0) |
            (endsEndTagName(c) || isXmlSpace(c) ? XmlEndTagNameStop : 0));
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> table = makeTable();

inline bool has(char c, Flag flag) {
    return (table[static_cast<unsigned char>(c)] & flag) != 0;
}

// The first character at or after p that is not white space.
inline const char* skipSpace(const char* p) {
    while (has(*p, Space))
        ++p;
    return p;
}

// The first character at or after p with flag, or null when the text ends
// first.
inline const char* findFlag(const char* p, Flag flag) {
    const unsigned stops = flag | Terminator;
    while (!(table[static_cast<unsigned char>(*p)] & stops))
        ++p;
    return *p ? p : nullptr;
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

#if defined(__SANITIZE_ADDRESS__)
#define TOVELIN_READS_WHOLE_BLOCKS __attribute__((no_sanitize_address))
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVELIN_READS_WHOLE_BLOCKS __attribute__((no_sanitize_address))
#endif
#endif
#ifndef TOVELIN_READS_WHOLE_BLOCKS
#define TOVELIN_READS_WHOLE_BLOCKS
#endif

#if defined(__SSE2__)
// Which of the 16 bytes of the aligned block are one of wanted or 0.
TOVELIN_READS_WHOLE_BLOCKS inline unsigned stopMask(const char* block, const __m128i* wanted) {
    __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted[0]), _mm_cmpeq_epi8(bytes, wanted[1])),
        _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, wanted[2]), _mm_cmpeq_epi8(bytes, wanted[3])),
            _mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The first byte at or after p that is a, b, c, d or the terminator (pass a
// byte twice to look for fewer). The text is read in aligned blocks of 16
// bytes: an aligned block never reaches into another page, so the bytes of
// the last block that lie past the terminator can always be read, and they
// never decide the result. The address sanitizer, which would count them as
// read outside the text, is told not to check this function.
TOVELIN_READS_WHOLE_BLOCKS inline const char* findStopOrEnd(const char* p, char a, char b, char c,
                                                            char d) {
#if defined(__SSE2__)
    const __m128i wanted[4] = {_mm_set1_epi8(a), _mm_set1_epi8(b), _mm_set1_epi8(c),
                               _mm_set1_epi8(d)};
    auto offset = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 15u);
    const char* block = p - offset;
    unsigned mask = stopMask(block, wanted) & (0xffffu << offset);
    while (!mask) {
        block += 16;
        mask = stopMask(block, wanted);
    }
    return block + __builtin_ctz(mask);
#else
    while (*p && *p != a && *p != b && *p != c && *p != d)
        ++p;
    return p;
#endif
}

// ASCII letters and digits only, whatever the locale.
constexpr bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The value of c as a decimal digit, or as a hexadecimal one when hex; -1
// when it is not one.
constexpr int digitValue(char c, bool hex) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Case folding for A to Z only.
constexpr char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace chars
} // namespace tovelin

#endif
