// Advice to the system about large blocks that are about to be filled.
#ifndef TOVELIN_SRC_HUGE_PAGES_H
#define TOVELIN_SRC_HUGE_PAGES_H

#include <cstddef>

namespace tovelin {

/// Asks for the untouched block [begin, begin + size), which the caller is
/// about to fill, to be backed by huge pages where the system gives them on
/// request. Fresh memory is faulted in page by page as it is first written;
/// in 2 MB pages instead of 4 KB ones, first writing a block of many
/// megabytes takes several times less time. Elsewhere, and for blocks
/// shorter than two huge pages, this does nothing.
void adviseHugePages(void* begin, std::size_t size) noexcept;

} // namespace tovelin

#endif
