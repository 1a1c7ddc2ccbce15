// Tables of character/entity-reference pairs and the conversions between
// plain text and text holding entity references.
#ifndef TOVELIN_ENTITY_TABLE_H
#define TOVELIN_ENTITY_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovelin {

/// One row of an entity table: a character and the reference that stands
/// for it in XML text, such as '&' and "&amp;".
struct Entity {
    char ch;                      ///< the character, compared as a byte
    char reference[11];           ///< the reference, at most 10 characters and a terminator
    std::int32_t referenceLength; ///< the length of reference (a table recomputes it)
};

/// An ordered table of entity rows. The order decides every tie: the first
/// row with a character encodes it, and the first row whose reference stands
/// at a position decodes it. Conversions work byte by byte.
class EntityTable {
public:
    /// Copies records[0 .. count-1] in order; a count of 0 or less, or null
    /// records, gives an empty table. Each row's referenceLength is recomputed from its
    /// reference (at most 10 characters: a reference without a terminator
    /// keeps its first 10), and rows with an empty reference are left out, so
    /// a malformed record can never make a conversion misbehave. The table
    /// keeps copies: records may go once it is built.
    EntityTable(const Entity* records, int count);

    /// The first row whose character is c; null when there is none.
    const Entity* findByChar(char c) const;
    /// The first row whose whole reference stands at the start of text; null
    /// when there is none, and for a null text.
    const Entity* findByReference(const char* text) const;
    /// How many characters of text have a row; 0 for a null text.
    int countEncodable(const char* text) const;

    /// Writes at most length characters of the decoded text into buffer, then a
    /// terminator (buffer needs length + 1 characters; a length of 0 or less
    /// writes only the terminator). Returns the number of characters written.
    /// A null text writes only the terminator.
    int decodeInto(const char* text, char* buffer, int length) const;
    /// Writes the encoded text into buffer, never more than length characters
    /// and the terminator: a reference that does not fit whole is not begun,
    /// and encoding stops there. Returns the number of characters written. A
    /// null text, or a length of 0 or less, writes only the terminator.
    int encodeInto(const char* text, char* buffer, int length) const;

    /// The text with every reference of the table replaced by its character.
    /// Decoding is one pass: what it produced is never decoded again. A null
    /// text gives an empty string, here and in the two conversions below.
    std::string decode(const char* text) const;
    /// As decode, and a character reference "&#N;" (decimal) or "&#xH;"
    /// (hexadecimal) where no row's reference stands becomes the UTF-8 bytes
    /// of character N when XML text may hold N: TAB, LF, CR, or from 0x20 to
    /// 0x10FFFF without the surrogates, 0xFFFE and 0xFFFF. Any other "&#"
    /// (0, a control character, past 0x10FFFF ...) stays as it is.
    std::string decodeWithCharacterReferences(const char* text) const;
    /// The text with every character of the table replaced by its reference.
    std::string encode(const char* text) const;

    /// The rows, in table order.
    const std::vector<Entity>& rows() const { return rows_; }

private:
    friend struct EntityCodec; // the library's fast paths for parsing and output

    void indexReferences();

    std::vector<Entity> rows_;
    // For a table of many rows: the indices of the rows that decode, one for
    // each distinct reference (its first row), ordered by reference, and
    // the reference lengths that occur (bit n for length n).
    std::vector<std::int32_t> decodingRows_;
    std::uint32_t referenceLengths_ = 0;
    // For each byte, 1 + the index of the first row with that character, or 0.
    std::int32_t rowOfChar_[256];
    // For each byte, whether some reference begins with it.
    bool startsReference_[256];
    // The byte with which every reference begins, when they all begin with
    // the same one (as the standard references begin with '&'); else 0.
    char referenceStart_ = 0;
    // Whether some reference is made of white space only.
    bool blankReference_ = false;
    // The distinct characters that have a row, when there are at most
    // eight of them; encodableCount_ is -1 when there are more.
    char encodable_[8] = {};
    std::int32_t encodableCount_ = 0;
};

/// The five standard XML entities: &amp; &quot; &apos; &lt; &gt;, in that order.
extern const Entity defaultEntityRecords[5];

/// The process-wide table built from defaultEntityRecords.
extern const EntityTable defaultEntityTable;

} // namespace tovelin

#endif
