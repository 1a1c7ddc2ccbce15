// Settings for writing a tree back as text.
#ifndef TOVELIN_TEXT_OUTPUT_H
#define TOVELIN_TEXT_OUTPUT_H

#include <cstdint>

#include "tovelin/entity_table.h"

namespace tovelin {

/// How toText writes nodes and attributes.
struct PrintOptions {
    /// Write "\r\n" and one TAB per level before every node, and lay out
    /// elements that have children over several lines.
    bool newline = true;
    /// Pass attribute values and element values through entities->encode.
    bool encodeEntities = true;
    /// The quotation mark around attribute values.
    char quoteChar = '"';
    /// The table used for encoding; null writes values unchanged. Not owned.
    const EntityTable* entities = &defaultEntityTable;
    /// The current depth in TABs. Output raises it while it writes the
    /// children of a laid-out element and restores it before it returns.
    std::int32_t tabBase = 0;
};

/// The process-wide options: indented, encoded with defaultEntityTable,
/// double quotes.
extern PrintOptions defaultPrintOptions;

} // namespace tovelin

#endif
