// libFuzzer target: a sequence of tree operations over a few trees.
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovelin::fuzz::checkEditInput(data, size);
    return 0;
}
