// Marks a small function that sits in the inner loop of a large one, where
// the compiler would otherwise leave it as a call; and a rare path that is
// kept out of such a loop.
#ifndef TOVELIN_SRC_ALWAYS_INLINE_H
#define TOVELIN_SRC_ALWAYS_INLINE_H

// TOVELIN_SELDOM marks a rare path that is also made small, so that what it
// calls is not inlined into it, which leaves the compiler more room to
// inline the hot paths of the file.
#if defined(__GNUC__) || defined(__clang__)
#define TOVELIN_ALWAYS_INLINE __attribute__((always_inline)) inline
#define TOVELIN_NOINLINE __attribute__((noinline))
#define TOVELIN_SELDOM __attribute__((noinline, cold))
#else
#define TOVELIN_ALWAYS_INLINE inline
#define TOVELIN_NOINLINE
#define TOVELIN_SELDOM
#endif

#endif
