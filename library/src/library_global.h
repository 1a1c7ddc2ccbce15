// Marks an object of the library with static storage that a program's own
// statics may use: it is made before them and destroyed after them, so that
// their constructors and destructors may load and write trees. Without the
// mark, the order across files is unspecified, and the usual link order
// (the program's files before the library) makes the library's objects
// last and destroys them first.
#ifndef TOVELIN_SRC_LIBRARY_GLOBAL_H
#define TOVELIN_SRC_LIBRARY_GLOBAL_H

#if defined(__GNUC__) || defined(__clang__)
#define TOVELIN_LIBRARY_GLOBAL __attribute__((init_priority(101)))
#else
#define TOVELIN_LIBRARY_GLOBAL
#endif

#endif
