// The character references of HTML: the named ones of the HTML list and the
// numeric ones, decoded into UTF-8 as browsers decode them.
#ifndef TOVELIN_SRC_HTML_ENTITIES_H
#define TOVELIN_SRC_HTML_ENTITIES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovelin {
namespace html {

/// A named reference found in a text.
struct NamedReference {
    std::size_t length; ///< characters of the name matched, its ';' included; 0 when none
    const char* text;   ///< the UTF-8 text it stands for; null when none
};

/// The longest name of the list that the text at p (just after an '&')
/// begins with, reading no further than end. Some older names match without
/// their ';' ("&copy" as much as "&copy;"). Length 0 when no name matches.
NamedReference matchNamedReference(const char* p, const char* end);

/// The character a numeric reference with this value stands for: U+FFFD for
/// 0, for surrogates and for values past U+10FFFF; for 0x80 to 0x9F the
/// character of windows-1252 at that byte, where it has one; else the value.
std::uint32_t numericReferenceCharacter(std::uint64_t value);

/// Appends the UTF-8 form of a character (at most U+10FFFF) to out.
void appendUtf8(std::uint32_t character, std::string& out);

/// Decodes the reference whose '&' stands at p, appending its text to out.
/// Returns the position after it, or p, with out unchanged, when no
/// reference stands there. In attribute values a name matched without its
/// ';' and followed by '=' or a letter or digit is no reference, as in
/// browsers ("?a=1&copy=2" keeps its text).
const char* decodeReference(const char* p, const char* end, bool inAttribute, std::string& out);

/// Appends [begin, end) to out with every reference decoded.
void appendDecoded(const char* begin, const char* end, bool inAttribute, std::string& out);

} // namespace html
} // namespace tovelin

#endif
