// A table of names built at compile time, in which a name is found by the
// hash of its text in a few probes: the element names with rules of their
// own and the named character references of HTML.
#ifndef TOVELIN_SRC_HTML_NAME_TABLE_H
#define TOVELIN_SRC_HTML_NAME_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tovelin {
namespace html {

constexpr std::uint32_t hashName(const char* name, std::size_t length) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return hash;
}

// Whether a begins with the characters of b. A loop, as the names are short
// enough that a call of memcmp costs more than the comparing.
inline bool sameChars(const char* a, std::string_view b) {
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

/// The rows of an array (each with a `const char* name`, at most 255
/// characters) by the hash of their names, with open addressing.
template <class Row, std::size_t RowCount, std::size_t SlotCount> class NameTable {
public:
    static_assert(SlotCount >= 2 * RowCount, "at least twice as many slots as rows");

    constexpr explicit NameTable(const Row (&rows)[RowCount]) : rows_(rows) {
        for (auto& slot : slots_)
            slot = -1;
        for (std::size_t i = 0; i < RowCount; ++i) {
            std::size_t length = 0;
            while (rows[i].name[length])
                ++length;
            lengths_[i] = static_cast<std::uint8_t>(length);
            std::size_t at = hashName(rows[i].name, length) % SlotCount;
            while (slots_[at] >= 0)
                at = (at + 1) % SlotCount;
            slots_[at] = static_cast<std::int16_t>(i);
        }
    }

    /// The row named exactly name; null when none is.
    const Row* find(std::string_view name) const {
        for (std::size_t at = hashName(name.data(), name.size()) % SlotCount;;
             at = (at + 1) % SlotCount) {
            const std::int16_t row = slots_[at];
            if (row < 0)
                return nullptr;
            const auto index = static_cast<std::size_t>(row);
            if (lengths_[index] == name.size() && sameChars(rows_[index].name, name))
                return &rows_[index];
        }
    }

private:
    const Row* rows_;
    std::array<std::int16_t, SlotCount> slots_{}; // a row's index, or -1
    std::array<std::uint8_t, RowCount> lengths_{};
};

} // namespace html
} // namespace tovelin

#endif
