#include "tovelin/entity_table.h"

#include <cstring>

#include "entity_codec.h"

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

// Whether the whole reference of row stands at text.
bool referenceStandsAt(const Entity& row, const char* text) {
    return std::strncmp(row.reference, text, static_cast<std::size_t>(row.referenceLength)) == 0;
}

} // namespace

const Entity defaultEntityRecords[5] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

const EntityTable defaultEntityTable(defaultEntityRecords, 5);

EntityTable::EntityTable(const Entity* records, int count) : rowOfChar_{}, startsReference_{} {
    for (int i = 0; i < count; ++i) {
        Entity row = normalised(records[i]);
        if (row.referenceLength == 0)
            continue; // an empty reference would match everywhere
        rows_.push_back(row);
        unsigned char c = static_cast<unsigned char>(row.ch);
        if (rowOfChar_[c] == 0)
            rowOfChar_[c] = static_cast<std::int32_t>(rows_.size());
        startsReference_[static_cast<unsigned char>(row.reference[0])] = true;
    }
}

const Entity* EntityTable::findByChar(char c) const {
    std::int32_t row = rowOfChar_[static_cast<unsigned char>(c)];
    return row == 0 ? nullptr : &rows_[static_cast<std::size_t>(row - 1)];
}

const Entity* EntityTable::findByReference(const char* text) const {
    if (!startsReference_[static_cast<unsigned char>(*text)])
        return nullptr;
    for (const Entity& row : rows_) {
        if (referenceStandsAt(row, text))
            return &row;
    }
    return nullptr;
}

int EntityTable::countEncodable(const char* text) const {
    int count = 0;
    for (const char* p = text; p && *p; ++p) {
        if (rowOfChar_[static_cast<unsigned char>(*p)] != 0)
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

std::string EntityTable::encode(const char* text) const {
    if (!text)
        return std::string();
    std::size_t length = std::strlen(text);
    std::string result(EntityCodec::encodedLength(*this, text, length), '\0');
    EntityCodec::encodeTo(*this, text, length, result.data());
    return result;
}

void EntityCodec::decodeInPlace(const EntityTable& table, std::string& value) {
    char* const begin = value.data();
    const char* const end = begin + value.size();
    // The first byte that can begin a reference; everything before it stays.
    const char* in = begin;
    while (in != end && !table.startsReference_[static_cast<unsigned char>(*in)])
        ++in;
    if (in == end)
        return;
    // Decoding reads the text as a zero-terminated string, so it stops at an
    // embedded NUL just as decode(value.c_str()) would.
    char* out = const_cast<char*>(in);
    while (in != end && *in) {
        const Entity* row = table.findByReference(in);
        if (row) {
            *out++ = row->ch;
            in += row->referenceLength;
        } else {
            *out++ = *in++;
        }
    }
    value.resize(static_cast<std::size_t>(out - begin));
}

std::size_t EntityCodec::encodedLength(const EntityTable& table, const char* text,
                                       std::size_t length) {
    std::size_t total = length;
    for (std::size_t i = 0; i < length; ++i) {
        std::int32_t row = table.rowOfChar_[static_cast<unsigned char>(text[i])];
        if (row != 0)
            total += static_cast<std::size_t>(
                table.rows_[static_cast<std::size_t>(row - 1)].referenceLength - 1);
    }
    return total;
}

char* EntityCodec::encodeTo(const EntityTable& table, const char* text, std::size_t length,
                            char* out) {
    for (std::size_t i = 0; i < length; ++i) {
        std::int32_t row = table.rowOfChar_[static_cast<unsigned char>(text[i])];
        if (row == 0) {
            *out++ = text[i];
            continue;
        }
        const Entity& entity = table.rows_[static_cast<std::size_t>(row - 1)];
        std::memcpy(out, entity.reference, static_cast<std::size_t>(entity.referenceLength));
        out += entity.referenceLength;
    }
    return out;
}

} // namespace tovelin
