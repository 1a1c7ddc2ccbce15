#include "tovelin/entity_table.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "char_class.h"
#include "entity_codec.h"
#include "library_global.h"
#include "utf8.h"

namespace tovelin {

namespace {

constexpr std::size_t maxReferenceLength = sizeof(Entity::reference) - 1;

// A row as the table keeps it: the reference ends within the array and
// referenceLength is its true length.
Entity normalised(const Entity& record) {
    Entity row = record;
    row.reference[maxReferenceLength] = '\0';
    row.referenceLength = static_cast<std::int32_t>(std::strlen(row.reference));
    return row;
}

// Whether the whole reference of row stands at text. The reference holds no
// NUL, so the comparison stops at the end of text at the latest; compared
// here rather than by strncmp, since most rows differ within two bytes.
bool referenceStandsAt(const Entity& row, const char* text) {
    const auto length = static_cast<std::size_t>(row.referenceLength);
    for (std::size_t k = 0; k < length; ++k) {
        if (row.reference[k] != text[k])
            return false;
    }
    return true;
}

// Tables of more rows than this find a reference by binary search among the
// distinct references rather than by trying every row in turn.
constexpr std::size_t rowsSearchedInTurn = 16;

std::string_view referenceOf(const Entity& row) {
    return std::string_view(row.reference, static_cast<std::size_t>(row.referenceLength));
}

} // namespace

const Entity defaultEntityRecords[5] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

TOVELIN_LIBRARY_GLOBAL const EntityTable defaultEntityTable(defaultEntityRecords, 5);

EntityTable::EntityTable(const Entity* records, int count) : rowOfChar_{}, startsReference_{} {
    for (int i = 0; records && i < count; ++i) {
        Entity row = normalised(records[i]);
        if (row.referenceLength == 0)
            continue; // an empty reference would match everywhere
        rows_.push_back(row);
        unsigned char c = static_cast<unsigned char>(row.ch);
        if (rowOfChar_[c] == 0)
            rowOfChar_[c] = static_cast<std::int32_t>(rows_.size());
        startsReference_[static_cast<unsigned char>(row.reference[0])] = true;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Entity& row = rows_[i];
        if (i == 0)
            referenceStart_ = row.reference[0];
        else if (row.reference[0] != referenceStart_)
            referenceStart_ = 0;
        if (std::strspn(row.reference, " \t\n\v\f\r") ==
            static_cast<std::size_t>(row.referenceLength))
            blankReference_ = true;
        if (rowOfChar_[static_cast<unsigned char>(row.ch)] != static_cast<std::int32_t>(i + 1))
            continue; // a later row for a character that has one already
        if (encodableCount_ >= 0 && encodableCount_ < 8)
            encodable_[encodableCount_++] = row.ch;
        else
            encodableCount_ = -1;
    }
    if (rows_.size() > rowsSearchedInTurn)
        indexReferences();
}

void EntityTable::indexReferences() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        decodingRows_.push_back(static_cast<std::int32_t>(i));
        referenceLengths_ |= std::uint32_t(1) << rows_[i].referenceLength;
    }
    // By reference, and among rows of the same reference the first one
    // first: it is the one that decodes.
    auto byReference = [this](std::int32_t a, std::int32_t b) {
        return referenceOf(rows_[static_cast<std::size_t>(a)]) <
               referenceOf(rows_[static_cast<std::size_t>(b)]);
    };
    std::stable_sort(decodingRows_.begin(), decodingRows_.end(), byReference);
    auto sameReference = [this](std::int32_t a, std::int32_t b) {
        return referenceOf(rows_[static_cast<std::size_t>(a)]) ==
               referenceOf(rows_[static_cast<std::size_t>(b)]);
    };
    decodingRows_.erase(std::unique(decodingRows_.begin(), decodingRows_.end(), sameReference),
                        decodingRows_.end());
}

const Entity* EntityTable::findByChar(char c) const {
    std::int32_t row = rowOfChar_[static_cast<unsigned char>(c)];
    return row == 0 ? nullptr : &rows_[static_cast<std::size_t>(row - 1)];
}

const Entity* EntityTable::findByReference(const char* text) const {
    if (!text || !startsReference_[static_cast<unsigned char>(*text)])
        return nullptr;
    if (decodingRows_.empty()) {
        for (const Entity& row : rows_) {
            if (referenceStandsAt(row, text))
                return &row;
        }
        return nullptr;
    }
    // Every reference that stands at text is one of its first characters,
    // up to the longest; of those, the one of the earliest row decodes.
    const Entity* first = nullptr;
    std::size_t available = 0;
    while (available < maxReferenceLength && text[available])
        ++available;
    for (std::size_t length = 1; length <= available; ++length) {
        if (!(referenceLengths_ & (std::uint32_t(1) << length)))
            continue;
        const std::string_view prefix(text, length);
        auto at =
            std::lower_bound(decodingRows_.begin(), decodingRows_.end(), prefix,
                             [this](std::int32_t row, std::string_view wanted) {
                                 return referenceOf(rows_[static_cast<std::size_t>(row)]) < wanted;
                             });
        if (at == decodingRows_.end())
            continue;
        const Entity& row = rows_[static_cast<std::size_t>(*at)];
        if (referenceOf(row) == prefix && (!first || &row < first))
            first = &row;
    }
    return first;
}

int EntityTable::countEncodable(const char* text) const {
    // The count saturates: a text of more than INT_MAX encodable characters
    // gives INT_MAX (encode itself counts in std::size_t).
    int count = 0;
    for (const char* p = text; p && *p; ++p) {
        if (rowOfChar_[static_cast<unsigned char>(*p)] != 0 && count < INT_MAX)
            ++count;
    }
    return count;
}

int EntityTable::decodeInto(const char* text, char* buffer, int length) const {
    int written = 0;
    while (text && *text && written < length) {
        if (const Entity* row = findByReference(text)) {
            buffer[written++] = row->ch;
            text += row->referenceLength;
        } else {
            buffer[written++] = *text++;
        }
    }
    buffer[written] = '\0';
    return written;
}

int EntityTable::encodeInto(const char* text, char* buffer, int length) const {
    int written = 0;
    for (; text && *text && written < length; ++text) {
        if (const Entity* row = findByChar(*text)) {
            if (row->referenceLength > length - written)
                break; // a reference that does not fit whole is not begun
            std::memcpy(buffer + written, row->reference,
                        static_cast<std::size_t>(row->referenceLength));
            written += row->referenceLength;
        } else {
            buffer[written++] = *text;
        }
    }
    buffer[written] = '\0';
    return written;
}

std::string EntityTable::decode(const char* text) const {
    std::string result = text ? text : "";
    EntityCodec::decodeInPlace(*this, result);
    return result;
}

std::string EntityTable::decodeWithCharacterReferences(const char* text) const {
    std::string result = text ? text : "";
    EntityCodec::decodeInPlace(*this, result, true);
    return result;
}

std::string EntityTable::encode(const char* text) const {
    if (!text)
        return std::string();
    std::size_t length = std::strlen(text);
    std::string result(EntityCodec::encodedLength(*this, text, length), '\0');
    EntityCodec::encodeTo(*this, text, length, result.data());
    return result;
}

namespace {

// The first position in [p, end) where a reference may begin, or end.
const char* nextReferenceStart(char start, const bool* starts, const char* p, const char* end) {
    if (start)
        return chars::findByte(p, end, start);
    while (p != end && !starts[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

// A character reference that stands at text: the character and the length
// of the reference.
struct CharacterReference {
    std::uint32_t code;
    std::size_t length;
};

constexpr std::uint32_t lastCodePoint = 0x10FFFF;

// Whether XML text may hold the character code: TAB, LF, CR and the
// characters from the space on, without the surrogates, U+FFFE and U+FFFF.
// A reference to any other (a control character such as U+0001) is an
// error in XML, and its character one that no XML reader takes.
constexpr bool isXmlCharacter(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= lastCodePoint);
}

// The character reference "&#N;" or "&#xH;" at text, when it names a
// character of XML text; length 0 when none stands there. The
// digits are read up to the first that is not one, so the text after the
// reference is never read.
CharacterReference characterReferenceAt(const char* text) {
    if (text[0] != '&' || text[1] != '#')
        return {0, 0};
    const bool hex = text[2] == 'x';
    const char* p = text + (hex ? 3 : 2);
    const char* digits = p;
    std::uint32_t code = 0;
    for (int digit; (digit = chars::digitValue(*p, hex)) >= 0; ++p) {
        code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        if (code > lastCodePoint)
            return {0, 0};
    }
    if (p == digits || *p != ';')
        return {0, 0};
    if (!isXmlCharacter(code))
        return {0, 0};
    return {code, static_cast<std::size_t>(p + 1 - text)};
}

} // namespace

bool EntityCodec::hasReferenceForm(const char* p, const char* end) {
    const char* q = p + 1;
    if (q < end && *q == '#')
        ++q;
    const char* name = q;
    while (q < end && (chars::isAsciiAlphanumeric(*q) || std::strchr("_:-.", *q) ||
                       static_cast<unsigned char>(*q) >= 0x80))
        ++q;
    return q != name && q < end && *q == ';';
}

bool EntityCodec::decodeInPlace(const EntityTable& table, std::string& value,
                                bool characterReferences) {
    char* const begin = value.data();
    const char* end = begin + value.size();
    // A character reference begins with '&', so with them the search stops
    // at every '&' as well as at the table's first bytes.
    bool withAmpersand[256];
    const bool* starts = table.startsReference_;
    char start = table.referenceStart_;
    if (characterReferences && start != '&') {
        std::memcpy(withAmpersand, starts, sizeof withAmpersand);
        withAmpersand[static_cast<unsigned char>('&')] = true;
        starts = withAmpersand;
        start = 0;
    }
    // Everything before the first byte that can begin a reference stays.
    const char* in = nextReferenceStart(start, starts, begin, end);
    if (in == end)
        return false;
    // Decoding reads the text as a zero-terminated string, so it stops at an
    // embedded NUL just as decode(value.c_str()) would.
    end = chars::findByte(in, end, '\0');
    char* out = const_cast<char*>(in);
    bool keptReference = false;
    // in stands at a byte that may begin a reference; out <= in.
    while (in != end) {
        if (const Entity* row = table.findByReference(in)) {
            *out++ = row->ch;
            in += row->referenceLength;
        } else if (CharacterReference ref =
                       characterReferences ? characterReferenceAt(in) : CharacterReference{0, 0};
                   ref.length != 0) {
            // The encoding never takes more bytes than the shortest
            // reference to the character has characters.
            out = utf8::write(ref.code, out);
            in += ref.length;
        } else {
            keptReference = keptReference || (*in == '&' && hasReferenceForm(in, end));
            *out++ = *in++;
        }
        const char* next = nextReferenceStart(start, starts, in, end);
        auto run = static_cast<std::size_t>(next - in);
        if (out != in)
            std::memmove(out, in, run);
        out += run;
        in = next;
    }
    value.resize(static_cast<std::size_t>(out - begin));
    return keptReference;
}

bool EntityCodec::decodeExpanding(const EntityTable& table, std::string& value,
                                  bool characterReferences, const Expansion& expand) {
    // Read as a zero-terminated string, as decodeInPlace reads it.
    const char* in = value.c_str();
    const char* end = in + std::strlen(in);
    std::string out;
    out.reserve(value.size());
    bool keptReference = false;
    while (in != end) {
        if (const Entity* row = table.findByReference(in)) {
            out += row->ch;
            in += row->referenceLength;
            continue;
        }
        if (characterReferences) {
            if (CharacterReference ref = characterReferenceAt(in); ref.length != 0) {
                char bytes[utf8::maxBytes];
                out.append(bytes, utf8::write(ref.code, bytes));
                in += ref.length;
                continue;
            }
        }
        if (*in == '&' && hasReferenceForm(in, end)) {
            if (std::size_t length = expand(in, end, out)) {
                in += length;
                continue;
            }
            keptReference = true;
        }
        out += *in++;
    }
    value = std::move(out);
    return keptReference;
}

bool EntityCodec::decodesAt(const EntityTable& table, const char* text, bool characterReferences) {
    return table.findByReference(text) ||
           (characterReferences && characterReferenceAt(text).length != 0);
}

std::size_t EntityCodec::encodedLength(const EntityTable& table, const char* text,
                                       std::size_t length) {
    const Encoder encoder(table);
    std::size_t total = length;
    for (std::size_t i = encoder.next(text, 0, length); i < length;
         i = encoder.next(text, i + 1, length))
        total += static_cast<std::size_t>(encoder.rowOf(text[i]).referenceLength - 1);
    return total;
}

char* EntityCodec::encodeTo(const EntityTable& table, const char* text, std::size_t length,
                            char* out) {
    const Encoder encoder(table);
    std::size_t done = 0;
    // text[0 .. done) is written.
    for (;;) {
        std::size_t i = encoder.next(text, done, length);
        std::memcpy(out, text + done, i - done);
        out += i - done;
        if (i == length)
            return out;
        const Entity& entity = encoder.rowOf(text[i]);
        std::memcpy(out, entity.reference, static_cast<std::size_t>(entity.referenceLength));
        out += entity.referenceLength;
        done = i + 1;
    }
}

} // namespace tovelin
