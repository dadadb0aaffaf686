// libFuzzer target: every input is an ".onz" file as it may come.
#include <cstddef>
#include <cstdint>

#include "lz11_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckLz11Decoding(data, size);
  return 0;
}
