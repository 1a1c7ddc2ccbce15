// Tovelin and the peer libraries, each behind the same small interface:
// read a text held in memory into a tree, free it, and write a tree back to a
// std::string.
#ifndef TOVELIN_BENCH_LIBRARIES_H
#define TOVELIN_BENCH_LIBRARIES_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace bench {

/// A tree built by one library.
class Tree {
public:
    virtual ~Tree() = default;
    /// Whether the library reported that it read the whole text into the tree.
    virtual bool complete() const = 0;
    /// The tree as text, indented over several lines or on one line.
    virtual std::string write(bool indented) = 0;
};

/// One library, through its ordinary API.
struct Library {
    const char* name;
    /// Null when the library was not found at build time.
    std::unique_ptr<Tree> (*build)(const std::string& text);
    const char* missingNote; ///< what to install when build is null
};

/// Tovelin first, then the peers.
const std::vector<Library>& libraries();

/// The heap in use, in bytes, as glibc counts it.
std::size_t heapInUse();

/// Runs a benchmark program: takes --rounds=N out of its arguments (fallback
/// when it is not there), has registerAll register that many rounds of its
/// cases, each round measuring every case once so that ratios are taken
/// within a round, and runs them with the framework's own options.
int runInRounds(int argc, char** argv, int fallback, void (*registerAll)(int rounds));

} // namespace bench

#endif
