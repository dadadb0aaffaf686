// Takes any bytes as an order list, lays out the archive the packer would write for the names it accepts,
// and aborts unless the extractor's reader gives back the same names, sizes and offsets. Shared by the
// libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

void CheckPackLayout(const uint8_t* data, size_t size);
