// Takes any bytes as an order list, lays out the archive the packer would write for the names it accepts
// by a layout the bytes choose, and aborts unless the extractor's reader gives back the same names, sizes
// and offsets, each member where the layout puts it, none overlapping, the padding zero, and the layout
// learned from the archive lays it out again the same. Shared by the libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

void CheckPackLayout(const uint8_t* data, size_t size);
