// The one way a fuzz check reports a broken promise, and the zero-terminated
// copy of an input that every case reads.
#ifndef TOVELIN_FUZZ_CHECK_H
#define TOVELIN_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tovelin::fuzz {

/// Aborts with what when condition does not hold, so the fuzzer keeps the input.
inline void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "tovelin fuzz check failed: %s\n", what);
        std::abort();
    }
}

// A zero-terminated copy of the text, sized exactly, so that the sanitizer
// catches any read past the terminator.
class Text {
public:
    Text(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size) {
        bytes_.push_back('\0');
    }
    const char* begin() const { return bytes_.data(); }
    const char* end() const { return bytes_.data() + std::strlen(bytes_.data()); }
    std::size_t size() const { return bytes_.size() - 1; }
    bool holds(const char* position) const { return position >= begin() && position <= end(); }

private:
    std::vector<char> bytes_;
};

} // namespace tovelin::fuzz

#endif
