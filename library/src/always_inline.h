// Marks a small function that sits in the inner loop of a large one, where
// the compiler would otherwise leave it as a call; and a rare path that is
// kept out of such a loop.
#ifndef TOVELIN_SRC_ALWAYS_INLINE_H
#define TOVELIN_SRC_ALWAYS_INLINE_H

#if defined(__GNUC__) || defined(__clang__)
#define TOVELIN_ALWAYS_INLINE __attribute__((always_inline)) inline
#define TOVELIN_NOINLINE __attribute__((noinline))
#else
#define TOVELIN_ALWAYS_INLINE inline
#define TOVELIN_NOINLINE
#endif

#endif
