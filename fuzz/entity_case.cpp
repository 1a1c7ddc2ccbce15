// Converts a text with the entity tables and checks what every text must
// give: decoding the encoding with the default table (or the two-row table)
// gives the text back, the bounded conversions never pass their bound and
// write a prefix of the full result, and a table built from any rows keeps
// only rows that cannot misbehave.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tovelin/tovelin.h>

#include "check.h"
#include "fuzz_cases.h"

namespace tovelin::fuzz {

namespace {

const Entity customRecords[2] = {{'<', "&lt;", 4}, {'&', "&amp;", 5}};
const EntityTable customTable(customRecords, 2);

constexpr std::size_t recordSize = 16; // ch, 11 reference bytes, 4 length bytes

// Up to seven rows taken from the input as they stand: references need not
// be terminated and lengths may be anything.
std::vector<Entity> readRecords(const std::uint8_t*& data, std::size_t& size, unsigned count) {
    std::vector<Entity> records;
    while (count-- > 0 && size >= recordSize) {
        Entity record;
        record.ch = static_cast<char>(data[0]);
        std::memcpy(record.reference, data + 1, sizeof record.reference);
        std::memcpy(&record.referenceLength, data + 12, sizeof record.referenceLength);
        records.push_back(record);
        data += recordSize;
        size -= recordSize;
    }
    return records;
}

void checkRows(const EntityTable& table) {
    for (const Entity& row : table.rows()) {
        const std::size_t length = ::strnlen(row.reference, sizeof row.reference);
        require(length < sizeof row.reference, "a row whose reference is not terminated");
        require(length >= 1, "a row with an empty reference");
        require(row.referenceLength == static_cast<std::int32_t>(length),
                "a row whose length is not that of its reference");
        require(table.findByReference(row.reference) != nullptr, "a row's reference is not found");
        require(table.findByChar(row.ch) != nullptr, "a row's character is not found");
    }
}

// The bounded conversions write at most length characters and the
// terminator, and what they write begins the unbounded result.
void checkBounded(const EntityTable& table, const char* text, int length) {
    const std::string decoded = table.decode(text);
    const std::string encoded = table.encode(text);
    const auto room = static_cast<std::size_t>(length) + 1;

    std::unique_ptr<char[]> buffer(new char[room]);
    int written = table.decodeInto(text, buffer.get(), length);
    require(written >= 0 && written <= length, "decodeInto passed its bound");
    require(static_cast<std::size_t>(written) == (decoded.size() < static_cast<std::size_t>(length)
                                                      ? decoded.size()
                                                      : static_cast<std::size_t>(length)),
            "decodeInto stopped early");
    require(std::memcmp(buffer.get(), decoded.data(), static_cast<std::size_t>(written)) == 0,
            "decodeInto wrote other characters than decode");
    require(buffer[static_cast<std::size_t>(written)] == '\0', "decodeInto wrote no terminator");

    buffer.reset(new char[room]);
    written = table.encodeInto(text, buffer.get(), length);
    require(written >= 0 && written <= length, "encodeInto passed its bound");
    require(std::memcmp(buffer.get(), encoded.data(), static_cast<std::size_t>(written)) == 0,
            "encodeInto wrote other characters than encode");
    require(buffer[static_cast<std::size_t>(written)] == '\0', "encodeInto wrote no terminator");
    // It stops only where the next piece, a character or a whole reference,
    // does not fit.
    std::size_t done = 0;
    for (const char* p = text; *p; ++p) {
        const Entity* row = table.findByChar(*p);
        const std::size_t piece = row ? static_cast<std::size_t>(row->referenceLength) : 1;
        if (done + piece > static_cast<std::size_t>(length))
            break;
        done += piece;
    }
    require(static_cast<std::size_t>(written) == done, "encodeInto stopped before the bound");
}

void checkConversions(const EntityTable& table, const char* text, int firstLength,
                      int secondLength) {
    checkRows(table);
    const std::size_t size = std::strlen(text);
    const std::string decoded = table.decode(text);
    require(decoded.size() <= size, "decoding lengthened a text");
    int encodable = 0;
    for (const char* p = text; *p; ++p)
        encodable += table.findByChar(*p) ? 1 : 0;
    require(table.countEncodable(text) == encodable, "countEncodable miscounted");
    checkBounded(table, text, firstLength);
    checkBounded(table, text, secondLength);
}

} // namespace

// Header: byte 0 chooses the extra table (bits 0-1: default, two-row, rows
// from the input, none) and, for rows from the input, their count (bits
// 2-4); bytes 1 and 2 are the lengths given to decodeInto and encodeInto.
void checkEntityInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return;
    const unsigned choice = data[0] & 3;
    const unsigned count = (data[0] >> 2) & 7;
    const int firstLength = data[1];
    const int secondLength = data[2] * 8;
    data += 3;
    size -= 3;
    std::vector<Entity> records;
    if (choice == 2)
        records = readRecords(data, size, count);
    const std::string owned(reinterpret_cast<const char*>(data), size);
    const char* text = owned.c_str();

    for (const EntityTable* table : {&defaultEntityTable, &customTable}) {
        const std::string encoded = table->encode(text);
        require(table->decode(encoded.c_str()) == std::string(text),
                "decoding the encoding did not give the text back");
    }
    checkConversions(defaultEntityTable, text, firstLength, secondLength);
    if (choice == 1)
        checkConversions(customTable, text, firstLength, secondLength);
    if (choice == 2) {
        const EntityTable table(records.data(), static_cast<int>(records.size()));
        checkConversions(table, text, firstLength, secondLength);
    }
    if (choice == 3) {
        const EntityTable empty(nullptr, 0);
        require(empty.encode(text) == std::string(text) && empty.decode(text) == std::string(text),
                "an empty table changed a text");
        require(defaultEntityTable.decode(nullptr).empty() &&
                    defaultEntityTable.encode(nullptr).empty(),
                "a null text gave a non-empty result");
    }
}

} // namespace tovelin::fuzz
