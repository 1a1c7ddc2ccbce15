// The options a parse fuzz input carries in its first four bytes, shared by
// the parse target and the behaviour comparison (fuzz/compare).
#ifndef TOVELIN_FUZZ_PARSE_HEADER_H
#define TOVELIN_FUZZ_PARSE_HEADER_H

#include <cstdint>

#include <tovelin/tovelin.h>

namespace tovelin::fuzz {

// The tables a header can choose, in header order.
inline const Entity customRecords[2] = {{'<', "&lt;", 4}, {'&', "&amp;", 5}};
// Rows a careless caller might write: lengths that lie, an empty reference, a
// reference made of white space, references that are prefixes of others.
inline const Entity oddRecords[6] = {
    {' ', " ", 99}, {'x', "&a", 2}, {'y', "&ab;", 0}, {'z', "", 3}, {'&', "&", -4}, {'q', "<", 1},
};
inline const EntityTable customTable(customRecords, 2);
inline const EntityTable oddTable(oddRecords, 6);

inline const EntityTable* chooseTable(unsigned choice) {
    switch (choice & 3) {
    case 0:
        return &defaultEntityTable;
    case 1:
        return &customTable;
    case 2:
        return nullptr;
    default:
        return &oddTable;
    }
}

// The options of one input, read from its header:
//   byte 0: bit 0 trimValue, 1 decodeEntities, 2 forceParse, 3-4 parse table,
//           5 parseDocument with null options, 6 a second document load,
//           7 an error already recorded before the load;
//   byte 1: the escape character (0 for none);
//   byte 2: bit 0 encodeEntities, 1-2 print table, 3-5 tabBase + 2,
//           6-7 quote: '"', '\'', byte 3, '\'';
//   byte 3: the raw quote character, and which children to destroy.
struct Header {
    ParseOptions parse;
    bool documentOptionsNull;
    bool secondLoad;
    PrintOptions print;
    unsigned destroyPattern;
};

inline Header readHeader(const std::uint8_t* bytes) {
    Header header;
    header.parse.trimValue = (bytes[0] & 1) != 0;
    header.parse.decodeEntities = (bytes[0] & 2) != 0;
    header.parse.forceParse = (bytes[0] & 4) != 0;
    header.parse.entities = chooseTable(bytes[0] >> 3);
    header.documentOptionsNull = (bytes[0] & 32) != 0;
    header.secondLoad = (bytes[0] & 64) != 0;
    if (bytes[0] & 128) {
        header.parse.errorOccurred = true;
        header.parse.errorCode = ParseError::AttributeError;
        header.parse.errorMessage = "earlier";
    }
    header.parse.escapeChar = static_cast<char>(bytes[1]);
    header.print.encodeEntities = (bytes[2] & 1) != 0;
    header.print.entities = chooseTable(bytes[2] >> 1);
    header.print.tabBase = static_cast<std::int32_t>((bytes[2] >> 3) & 7) - 2;
    const char quotes[4] = {'"', '\'', static_cast<char>(bytes[3]), '\''};
    header.print.quoteChar = quotes[bytes[2] >> 6];
    header.destroyPattern = bytes[3];
    return header;
}

} // namespace tovelin::fuzz

#endif
