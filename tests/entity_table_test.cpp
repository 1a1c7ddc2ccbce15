/*
 * Checks how an EntityTable turns characters into references and back, using the default table and
 * small tables built here from arrays of Entity records. The constructor turns the records into
 * rows, and lookup, counting, decoding and encoding then work on those rows, with the first
 * matching row winning. Most conversions are driven by tables of cases, while separate tests cover
 * bounded buffers, null texts and malformed records. Character references such as &#60; are left
 * alone by decode and are read only by decodeWithCharacterReferences.
 */
#include <tovelin/entity_table.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tovelin {
namespace {

const Entity twoRowRecords[2] = {{'<', "&lt;", 4}, {'&', "&amp;", 5}};

struct ConversionCase {
    // May hold spaces and hyphens, which are replaced by underscores when the test name is made.
    // Two names must not become equal through that replacement.
    const char* name;
    const EntityTable* table;
    const char* input;
    const char* decoded;
    // The result of encoding input itself, not of encoding the decoded text. For input "&amp;lt;"
    // the ampersand is escaped again, which gives "&amp;amp;lt;".
    const char* encoded;
};

const EntityTable twoRowTable(twoRowRecords, 2);
// Has a record array but a count of 0, so it has no rows and both conversions return their input
// unchanged.
const EntityTable emptyTable(defaultEntityRecords, 0);

// Decoding does not look again at what it has produced, so "&amp;lt;" becomes "&lt;" and not "<".
// A reference must match in full, semicolon included, so "&lt" at the end of a text stays. With
// the two-row table "&gt;" is unknown and stays when decoding, while encoding still escapes its
// ampersand.
const ConversionCase conversionCases[] = {
    {"references", &defaultEntityTable, "x&lt;y&amp;&amp;z", "x<y&&z",
     "x&amp;lt;y&amp;amp;&amp;amp;z"},
    {"single pass", &defaultEntityTable, "&amp;lt;", "&lt;", "&amp;amp;lt;"},
    {"no semicolon at end", &defaultEntityTable, "&lt", "&lt", "&amp;lt"},
    {"unknown name", &defaultEntityTable, "&ltx &nbsp; &#60;", "&ltx &nbsp; &#60;",
     "&amp;ltx &amp;nbsp; &amp;#60;"},
    {"amp then space", &defaultEntityTable, "&amp x", "&amp x", "&amp;amp x"},
    {"all five", &defaultEntityTable, "x<y>z it's \"q\"", "x<y>z it's \"q\"",
     "x&lt;y&gt;z it&apos;s &quot;q&quot;"},
    {"high bytes", &defaultEntityTable, "caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
    {"two-row table", &twoRowTable, "&asdf>&gt;&lt;", "&asdf>&gt;<", "&amp;asdf>&amp;gt;&amp;lt;"},
    {"empty table", &emptyTable, "&amp;<", "&amp;<", "&amp;<"},
    {"empty text", &defaultEntityTable, "", "", ""},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, DecodesAndEncodes) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(c.table->decode(c.input), c.decoded);
    EXPECT_EQ(c.table->encode(c.input), c.encoded);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name. The cast to
// unsigned char is needed because isalnum is undefined for negative values other than EOF.
INSTANTIATE_TEST_SUITE_P(Texts, Conversion, ::testing::ValuesIn(conversionCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Character references, decoded only by decodeWithCharacterReferences.
struct CharacterReferenceCase {
    const char* name;
    const char* input;
    const char* decoded;
};

// A reference that is not accepted stays in the text as written. The cases mark the limits:
// 1114111 is 0x10FFFF and decodes, one more does not; 57343 is 0xDFFF, the last surrogate; 65535
// is 0xFFFF. Below 32 only tab, line feed and carriage return decode. The x must be lower case,
// although the hexadecimal digits may be in either case.
const CharacterReferenceCase characterReferenceCases[] = {
    {"Decimal", "a&#60;b", "a<b"},
    {"Hexadecimal", "&#x263A;", "\xE2\x98\xBA"},
    {"HexDigitsInEitherCase", "&#x263a;&#xE9;", "\xE2\x98\xBA\xC3\xA9"},
    {"FourBytes", "&#x1F600;", "\xF0\x9F\x98\x80"},
    {"LastCodePoint", "&#1114111;", "\xF4\x8F\xBF\xBF"},
    {"LeadingZeros", "&#0065;&#x00000041;", "AA"},
    {"BeyondTheLastCodePoint", "&#x110000;&#1114112;", "&#x110000;&#1114112;"},
    {"HugeNumber", "&#99999999999999999999;", "&#99999999999999999999;"},
    {"Surrogates", "&#xD800;&#57343;", "&#xD800;&#57343;"},
    {"Zero", "&#0;&#x0;", "&#0;&#x0;"},
    {"ControlCharacters", "&#1;&#x8;&#11;&#x1F;&#127;", "&#1;&#x8;&#11;&#x1F;\x7F"},
    {"WhiteSpaceOfXml", "&#9;&#xA;&#13;&#32;", "\t\n\r "},
    {"NotCharacters", "&#xFFFE;&#65535;&#xFFFD;", "&#xFFFE;&#65535;\xEF\xBF\xBD"},
    {"Unterminated", "&#60 &#x41", "&#60 &#x41"},
    {"NoDigits", "&#;&#x;", "&#;&#x;"},
    {"UppercaseX", "&#X41;", "&#X41;"},
    {"WrongDigit", "&#6a;&#xg;", "&#6a;&#xg;"},
    {"SinglePass", "&#38;lt;&amp;#60;", "&lt;&#60;"},
    {"WithTableReferences", "&lt;&#62;&quot;", "<>\""},
};

class CharacterReference : public ::testing::TestWithParam<CharacterReferenceCase> {};

TEST_P(CharacterReference, DecodesOnlyScalarValuesOtherThanZero) {
    const CharacterReferenceCase& c = GetParam();
    EXPECT_EQ(defaultEntityTable.decodeWithCharacterReferences(c.input), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(Texts, CharacterReference, ::testing::ValuesIn(characterReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The only row begins with a percent sign, so a search for the first bytes of the table's
// references alone would miss "&#62;". "&amp;" has no row here and stays. A table without rows
// still decodes character references.
TEST(EntityTable, CharacterReferencesBesideATableOfOtherFirstBytes) {
    const Entity records[1] = {{'<', "%lt;", 4}};
    EntityTable table(records, 1);
    EXPECT_EQ(table.decodeWithCharacterReferences("%lt;&#62;&amp;"), "<>&amp;");
    EXPECT_EQ(table.decodeWithCharacterReferences(nullptr), "");
    EXPECT_EQ(emptyTable.decodeWithCharacterReferences("&#65;"), "A");
}

// Rows whose references overlap: a prefix of a later reference, a repeated
// reference, references of one character. The first row whose reference
// stands at a position decodes it, in a short table and in a long one alike.
const Entity overlappingRecords[] = {
    {'A', "&ab;", 0}, {'B', "&a", 0}, {'C', "&ab;", 0},       {'D', "&abc;", 0},
    {'E', " ", 0},    {'F', "x", 0},  {'G', "&abcdefgh;", 0},
};

struct OverlapCase {
    const char* input;
    const char* decoded;
};

// In "&ax &a" the prefix &a gives B, x gives F, the space gives E and the final &a gives B again.
// D and G never appear, because the row for &a comes before theirs and matches wherever their
// references do.
const OverlapCase overlapCases[] = {
    {"&ab;", "A"},               // the first row, not the repeated reference nor its prefix
    {"&abc;", "Bbc;"},           // the prefix's row comes before the longer reference's
    {"&ax &a", "BFEB"},          // a prefix at the very end of the text too
    {"&abcdefgh;", "Bbcdefgh;"}, // the longest reference loses to its prefix too
    {"x&&", "F&&"},
};

// Both tables start with the same seven rows, and the long one adds 26 more. None of the added
// references can match in the overlap cases, as each begins with "&z", so the two tables must
// agree. The short table is used after push_back may have moved the vector's storage, so the test
// relies on the table keeping its own rows.
TEST(EntityTable, FirstRowDecodesInShortAndLongTables) {
    constexpr int overlapping = sizeof overlappingRecords / sizeof overlappingRecords[0];
    std::vector<Entity> records(overlappingRecords, overlappingRecords + overlapping);
    const EntityTable shortTable(records.data(), overlapping);
    // Enough rows more that the long table searches its references apart.
    for (char c = 'a'; c <= 'z'; ++c) {
        // The initializer fills the rest of the array with zeros, so writing positions 2 and 3
        // leaves a terminated reference: for c equal to q it is "&zq;". The length of 0 is worked
        // out by the table.
        Entity filler{c, "&z", 0};
        filler.reference[2] = c;
        filler.reference[3] = ';';
        records.push_back(filler);
    }
    const EntityTable longTable(records.data(), static_cast<int>(records.size()));
    for (const OverlapCase& c : overlapCases) {
        EXPECT_EQ(shortTable.decode(c.input), c.decoded) << c.input;
        EXPECT_EQ(longTable.decode(c.input), c.decoded) << c.input;
    }
    // "&zq;" gives q, the bare "&z" matches no row and stays, and "&zz;" gives z.
    EXPECT_EQ(longTable.decode("&zq;&z&zz;"), "q&zz");
}

TEST(EntityTable, NullTextsGiveEmptyResults) {
    char buffer[4] = "xyz";
    EXPECT_EQ(defaultEntityTable.decode(nullptr), "");
    EXPECT_EQ(defaultEntityTable.encode(nullptr), "");
    EXPECT_EQ(defaultEntityTable.countEncodable(nullptr), 0);
    EXPECT_EQ(defaultEntityTable.decodeInto(nullptr, buffer, 3), 0);
    EXPECT_EQ(buffer[0], '\0');
    // Puts a character back so that the next check shows encodeInto writing its own terminator,
    // not the one decodeInto left.
    buffer[0] = 'x';
    EXPECT_EQ(defaultEntityTable.encodeInto(nullptr, buffer, 3), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(defaultEntityTable.decodeWithCharacterReferences(nullptr), "");
    EXPECT_EQ(defaultEntityTable.findByReference(nullptr), nullptr);
    EXPECT_TRUE(EntityTable(nullptr, 5).rows().empty());
}

TEST(EntityTable, CountsEveryEncodableCharacter) {
    EXPECT_EQ(defaultEntityTable.countEncodable("a&&b"), 2);
    EXPECT_EQ(defaultEntityTable.countEncodable(""), 0);
    EXPECT_EQ(twoRowTable.countEncodable("<>\"'&"), 2);
}

// The bound counts characters without the terminator, which is written in addition, even for a
// bound of 0. The buffer must therefore have room for one byte more than the bound.
TEST(EntityTable, DecodeIntoStopsAtTheBound) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(defaultEntityTable.decodeInto("&lt;&gt;x", buffer, 2), 2);
    EXPECT_STREQ(buffer, "<>");
    EXPECT_EQ(defaultEntityTable.decodeInto("&lt;&gt;x", buffer, 0), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(EntityTable, EncodeIntoNeverWritesPastTheBound) {
    // "a&" encodes to "a&amp;" (6 characters); with room for 3 the reference
    // is not begun.
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    // After a, two characters of room are left and "&amp;" needs five, so encoding stops there. It
    // does not go on to b, although b alone would fit.
    EXPECT_EQ(defaultEntityTable.encodeInto("a&b", buffer, 3), 1);
    EXPECT_STREQ(buffer, "a");
    EXPECT_EQ(buffer[2], '#');
    EXPECT_EQ(defaultEntityTable.encodeInto("a&b", buffer, 6), 6);
    EXPECT_STREQ(buffer, "a&amp;");
    EXPECT_EQ(defaultEntityTable.encodeInto("a&b", buffer, 7), 7);
    EXPECT_STREQ(buffer, "a&amp;b");
}

// findByReference takes a text and looks for a row whose reference stands at its start, so "&a;b"
// finds the row for "&a;", while "&a" is too short for any row. For the same reason the row for y
// is never reached in decoding: "&a;b&b;" gives x, a plain b, then x.
TEST(EntityTable, FindsRowsInTableOrder) {
    const Entity records[3] = {{'x', "&a;", 3}, {'y', "&a;b", 4}, {'x', "&b;", 3}};
    EntityTable table(records, 3);
    EXPECT_EQ(table.findByChar('x'), &table.rows()[0]);
    EXPECT_EQ(table.findByChar('z'), nullptr);
    EXPECT_EQ(table.findByReference("&a;b"), &table.rows()[0]);
    EXPECT_EQ(table.findByReference("&a"), nullptr);
    EXPECT_EQ(table.encode("x"), "&a;");
    EXPECT_EQ(table.decode("&a;b&b;"), "xbx");
}

// Lengths are taken from the reference text whether the given one is too long, as 40 is, or too
// short, as 1 is. The row for ! is left out, so that character encodes as itself.
TEST(EntityTable, NormalisesMalformedRows) {
    // A wrong length would make decoding skip past the terminator; an empty
    // reference would match everywhere without advancing.
    Entity records[3] = {{'<', "&lt;", 40}, {'!', "", 0}, {'>', "&gt;", 1}};
    records[0].referenceLength = 40;
    EntityTable table(records, 3);
    ASSERT_EQ(table.rows().size(), 2u);
    EXPECT_EQ(table.rows()[0].referenceLength, 4);
    EXPECT_EQ(table.rows()[1].referenceLength, 4);
    EXPECT_EQ(table.decode("&lt;&gt;!"), "<>!");
    EXPECT_EQ(table.encode("<>!"), "&lt;&gt;!");
}

TEST(EntityTable, ReferenceFillingTheWholeArrayIsCutToTenCharacters) {
    Entity record{'x', "", 11};
    std::memset(record.reference, 'r', sizeof record.reference); // no terminator
    EntityTable table(&record, 1);
    EXPECT_EQ(table.rows()[0].referenceLength, 10);
    EXPECT_EQ(table.encode("x"), "rrrrrrrrrr");
    // The first ten of the eleven characters form the reference and give x, and the last one is
    // left over as plain text.
    EXPECT_EQ(table.decode("rrrrrrrrrrr"), "xr");
}

// Compares by position, so the order of the default rows is fixed along with their content. The
// size is asserted before the loop reads five records.
TEST(EntityTable, DefaultRowsAreTheFiveStandardEntities) {
    const char* expected[5][2] = {
        {"&", "&amp;"}, {"\"", "&quot;"}, {"'", "&apos;"}, {"<", "&lt;"}, {">", "&gt;"}};
    ASSERT_EQ(defaultEntityTable.rows().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(defaultEntityRecords[i].ch, expected[i][0][0]);
        EXPECT_STREQ(defaultEntityRecords[i].reference, expected[i][1]);
        EXPECT_EQ(defaultEntityRecords[i].referenceLength,
                  static_cast<int>(std::strlen(expected[i][1])));
    }
}

} // namespace
} // namespace tovelin
