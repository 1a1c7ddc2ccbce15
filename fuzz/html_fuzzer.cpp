// libFuzzer target: a text to load with the HTML reading.
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovelin::fuzz::checkHtmlInput(data, size);
    return 0;
}
