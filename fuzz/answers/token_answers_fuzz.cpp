// The library fed arbitrary token answers (see fuzz_answers.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/answers/fuzz_answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velm::fuzz::FuzzInput input(data, size);
  velm::fuzz::RunInput(input);
  return 0;
}
