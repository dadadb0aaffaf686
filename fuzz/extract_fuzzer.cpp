// libFuzzer target: every input is a whole archive image.
#include <cstddef>
#include <cstdint>

#include "sandbox_extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExtractInSandbox(data, size);
  return 0;
}
