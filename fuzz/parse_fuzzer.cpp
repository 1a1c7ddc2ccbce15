// libFuzzer target: options from the first bytes, then a text to load.
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovelin::fuzz::checkParseInput(data, size);
    return 0;
}
