// The entity conversions on std::string that the parser and text output use.
// They give exactly the results of EntityTable::decode and encode, without a
// temporary buffer.
#ifndef TOVELIN_SRC_ENTITY_CODEC_H
#define TOVELIN_SRC_ENTITY_CODEC_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "always_inline.h"
#include "tovelin/entity_table.h"

namespace tovelin {

struct EntityCodec {
    /// Whether decoding could change a text made of white space only: only
    /// when some reference is made of white space itself.
    static bool decodingMayChangeBlank(const EntityTable& table) { return table.blankReference_; }
    /// The byte with which every reference of the table begins, or 0 when
    /// they begin with different bytes (or the table is empty).
    static char referenceStart(const EntityTable& table) { return table.referenceStart_; }
    /// Replaces value by table.decode(value), or by
    /// table.decodeWithCharacterReferences(value) when characterReferences is
    /// set. Decoding never lengthens a text, so it runs in place. Returns
    /// whether it kept an '&' that has the form of a reference.
    static bool decodeInPlace(const EntityTable& table, std::string& value,
                              bool characterReferences = false);
    /// What stands for the references that a table does not decode: appends
    /// to out the text of the reference at p (before end) and returns its
    /// length, or returns 0 to keep it as it stands.
    using Expansion = std::function<std::size_t(const char* p, const char* end, std::string& out)>;
    /// As decodeInPlace, and a reference of the form of an entity reference
    /// that neither the table nor a character reference decodes is handed
    /// to expand. Returns whether it kept such a reference.
    static bool decodeExpanding(const EntityTable& table, std::string& value,
                                bool characterReferences, const Expansion& expand);
    /// Whether the text at p, before end, has the form of an entity or
    /// character reference: '&', a name or '#' and digits, ';'.
    static bool hasReferenceForm(const char* p, const char* end);
    /// Whether decoding replaces what stands at text: a row's reference, or,
    /// when characterReferences is set, a character reference it decodes.
    static bool decodesAt(const EntityTable& table, const char* text, bool characterReferences);
    /// The length of table.encode of [text, text + length).
    static std::size_t encodedLength(const EntityTable& table, const char* text,
                                     std::size_t length);
    /// Writes table.encode of [text, text + length) at out; returns the end.
    static char* encodeTo(const EntityTable& table, const char* text, std::size_t length,
                          char* out);

    class Encoder;
};

/// The search for the characters of one table that have a row, prepared
/// once for a whole output.
class EntityCodec::Encoder {
public:
    explicit Encoder(const EntityTable& table) : table_(table), count_(table.encodableCount_) {
#if defined(__SSE2__)
        // Unused slots repeat the first character, so every search compares
        // against all eight.
        for (int k = 0; k < 8; ++k)
            wanted_[k] = _mm_set1_epi8(table.encodable_[k < count_ ? k : 0]);
#endif
    }

    /// The index of the first character of [text + from, text + length) that
    /// has a row, or length.
    TOVELIN_ALWAYS_INLINE std::size_t next(const char* text, std::size_t from,
                                           std::size_t length) const {
        if (count_ == 0)
            return length;
#if defined(__SSE2__)
        if (count_ > 0) {
            const char* p = text + from;
            std::size_t n = length - from;
            if (n >= 16)
                return from + nextInLong(p, n);
            // Short texts are read as two overlapping halves.
            if (n >= 8) {
                std::uint64_t head, tail;
                std::memcpy(&head, p, 8);
                std::memcpy(&tail, p + n - 8, 8);
                unsigned mask = hits(
                    _mm_set_epi64x(static_cast<long long>(tail), static_cast<long long>(head)));
                if (!mask)
                    return length;
                unsigned inHead = mask & 0xffu;
                return from + (inHead ? ctz(inHead) : n - 8 + ctz(mask >> 8));
            }
            if (n >= 4) {
                std::uint32_t head, tail;
                std::memcpy(&head, p, 4);
                std::memcpy(&tail, p + n - 4, 4);
                unsigned mask =
                    hits(_mm_set_epi32(0, 0, static_cast<int>(tail), static_cast<int>(head))) &
                    0xffu;
                if (!mask)
                    return length;
                unsigned inHead = mask & 0xfu;
                return from + (inHead ? ctz(inHead) : n - 4 + ctz(mask >> 4));
            }
        }
#endif
        for (std::size_t i = from; i < length; ++i) {
            if (table_.rowOfChar_[static_cast<unsigned char>(text[i])] != 0)
                return i;
        }
        return length;
    }

    /// The row that encodes c, a character that has one.
    const Entity& rowOf(char c) const {
        std::int32_t row = table_.rowOfChar_[static_cast<unsigned char>(c)];
        return table_.rows_[static_cast<std::size_t>(row - 1)];
    }

private:
#if defined(__SSE2__)
    static unsigned ctz(unsigned mask) {
        return static_cast<unsigned>(__builtin_ctz(mask));
    }

    // One bit per byte of block that is one of the characters.
    unsigned hits(__m128i block) const {
        __m128i a =
            _mm_or_si128(_mm_cmpeq_epi8(block, wanted_[0]), _mm_cmpeq_epi8(block, wanted_[1]));
        __m128i b =
            _mm_or_si128(_mm_cmpeq_epi8(block, wanted_[2]), _mm_cmpeq_epi8(block, wanted_[3]));
        __m128i c =
            _mm_or_si128(_mm_cmpeq_epi8(block, wanted_[4]), _mm_cmpeq_epi8(block, wanted_[5]));
        __m128i d =
            _mm_or_si128(_mm_cmpeq_epi8(block, wanted_[6]), _mm_cmpeq_epi8(block, wanted_[7]));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))));
    }

    // next for n >= 16 characters at p, as an index from p.
    std::size_t nextInLong(const char* p, std::size_t n) const {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            if (unsigned mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))))
                return i + ctz(mask);
        }
        if (i == n)
            return n;
        // The last block overlaps the one before, which held none.
        if (unsigned mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))))
            return n - 16 + ctz(mask);
        return n;
    }

    __m128i wanted_[8];
#endif
    const EntityTable& table_;
    std::int32_t count_; // the table's encodableCount_
};

} // namespace tovelin

#endif
