// UTF-8 encoding of one code point, shared by the entity decoders.
#ifndef TOVELIN_SRC_UTF8_H
#define TOVELIN_SRC_UTF8_H

#include <cstdint>

namespace tovelin {
namespace utf8 {

// The most bytes one code point takes.
constexpr int maxBytes = 4;

// Writes code as UTF-8 at out; returns the end. The caller keeps code at or
// below U+10FFFF.
inline char* write(std::uint32_t code, char* out) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

} // namespace utf8
} // namespace tovelin

#endif
