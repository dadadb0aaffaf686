// libFuzzer target: every input is an order list as a user may have edited it.
#include <cstddef>
#include <cstdint>

#include "pack_layout_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPackLayout(data, size);
  return 0;
}
