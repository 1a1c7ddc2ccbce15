// libFuzzer target: the entity table conversions.
#include "fuzz_cases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovelin::fuzz::checkEntityInput(data, size);
    return 0;
}
