// Takes any bytes as an LZ11 stream (an ".onz" file as it may come) and aborts unless the decoder keeps
// to its bounds and its word: never more than asked nor more than the stream can give, "whole" exactly
// when it gave all it was asked, the same bytes whatever room it is given, and every good byte before a
// fault. Shared by the libFuzzer target and the corpus replay.
#pragma once

#include <cstddef>
#include <cstdint>

void CheckLz11Decoding(const uint8_t* data, size_t size);
