// The one way a fuzz check reports a broken promise.
#ifndef TOVELIN_FUZZ_CHECK_H
#define TOVELIN_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

namespace tovelin::fuzz {

/// Aborts with what when condition does not hold, so the fuzzer keeps the input.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "tovelin fuzz check failed: %s\n", what);
        std::abort();
    }
}

} // namespace tovelin::fuzz

#endif
