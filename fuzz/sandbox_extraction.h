// Extracts one archive image inside a sandbox folder, whose output folder holds a link out of the
// sandbox, and aborts when anything outside the output folder was created, changed or removed. Shared
// by the libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

void ExtractInSandbox(const uint8_t* data, size_t size);
