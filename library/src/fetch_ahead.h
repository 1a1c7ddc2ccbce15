// Hints that let the processor fetch the records a walk over a tree reaches
// next. A tree lies in memory in the order it was loaded: output walks it in
// that order and destruction in the reverse, each at a steady pace, so the
// memory about a kilobyte ahead of the current record, in the walk's
// direction, is what the walk is about to read. Asked for early, it is in
// the cache by the time it is needed.
#ifndef TOVELIN_SRC_FETCH_AHEAD_H
#define TOVELIN_SRC_FETCH_AHEAD_H

#include <cstdint>

namespace tovelin {

/// How far ahead of the current record a walk asks for memory: far enough
/// for the fetch to finish first, near enough to stay in the same stretch of
/// the tree.
constexpr std::uintptr_t fetchDistance = 1024;

/// Asks for the cache line at record + offset + fetchDistance (walking
/// forward) or record + offset - fetchDistance (walking back). The hint
/// never faults, whatever lies there, and does nothing on other compilers.
template <bool Forward> inline void fetchAhead(const void* record, std::uintptr_t offset = 0) {
#if defined(__GNUC__) || defined(__clang__)
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(record) + offset;
    const std::uintptr_t ahead = Forward ? at + fetchDistance : at - fetchDistance;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
#else
    (void)record;
    (void)offset;
#endif
}

} // namespace tovelin

#endif
