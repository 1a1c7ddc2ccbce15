// libFuzzer target: a command and options from the first bytes, then a text
// for the tovelin program to read from its standard input.
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovelin::fuzz::checkCliInput(data, size);
    return 0;
}
