// The entity conversions on std::string that the parser and text output use.
// They give exactly the results of EntityTable::decode and encode, without a
// temporary buffer.
#ifndef TOVELIN_SRC_ENTITY_CODEC_H
#define TOVELIN_SRC_ENTITY_CODEC_H

#include <cstddef>
#include <string>

#include "tovelin/entity_table.h"

namespace tovelin {

struct EntityCodec {
    /// Whether decoding could change a text made of white space only: only
    /// when some reference is made of white space itself.
    static bool decodingMayChangeBlank(const EntityTable& table) { return table.blankReference_; }
    /// Replaces value by table.decode(value). Decoding never lengthens a
    /// text, so it runs in place.
    static void decodeInPlace(const EntityTable& table, std::string& value);
    /// The length of table.encode of [text, text + length).
    static std::size_t encodedLength(const EntityTable& table, const char* text,
                                     std::size_t length);
    /// The index of the first character of [text + from, text + length) that
    /// has a row, or length.
    static std::size_t nextEncodable(const EntityTable& table, const char* text, std::size_t from,
                                     std::size_t length);
    /// Writes table.encode of [text, text + length) at out; returns the end.
    static char* encodeTo(const EntityTable& table, const char* text, std::size_t length,
                          char* out);
};

} // namespace tovelin

#endif
