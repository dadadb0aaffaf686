// LZ11, the compression of the Wii games' ".onz" archives (a whole ".one" archive as one stream), decoded
// with every bound checked here: no read past the stream, no write past the output, whatever it says.
//
// The stream: byte 0 is 0x11; bytes 1 to 3 the decoded size, 24-bit little-endian, or where all three are
// 0, the size as a u32 at bytes 4 to 7. Then groups of a flag byte and up to eight items, its bits from
// the highest: 0 is one literal byte, 1 a reference that copies LEN bytes from DISP bytes back (1 to
// 4,096; the copy may overlap what it writes), by its first byte's high half: 2 to 15 in two bytes (LEN 3
// to 16), 0 in three (17 to 272), 1 in four (273 to 65,808). The stream ends where the output reaches
// the size; what follows (the zero padding the games' files carry) is not read.
#pragma once

#include <cstddef>
#include <cstdint>

const unsigned char kLz11Mark = 0x11;

// The stream's header: the decoded size it states and where its data starts.
struct Lz11Header {
  uint64_t decodedSize;
  size_t dataStart;
};

// Reads the header of a stream of `streamSize` bytes; fails where it is not an LZ11 header (another first
// byte, or too short for its size).
int ReadLz11Header(const char* stream, size_t streamSize, Lz11Header* header);

// The most bytes a stream of `streamSize` bytes can decode to: a four-byte reference and an eighth of its
// flag byte give 65,808.
uint64_t LargestLz11Output(size_t streamSize);
// What a stream of `streamSize` bytes with this header can give: the size it states, but never more than
// its data can decode to, so that a claim no stream can keep is given no room.
uint64_t Lz11OutputBound(const Lz11Header& header, size_t streamSize);

enum Lz11Result {
  kLz11Whole,          // the output reached the size it was given
  kLz11EndsEarly,      // the stream ends before that
  kLz11ReachesBefore,  // a reference reaches before the output's start
};

// Decodes the stream's data (from the header's dataStart) into `output`, at most `outputSize` bytes (a
// reference that runs past them ends there); yields how many it wrote, all good bytes where it stops short.
Lz11Result DecodeLz11(const char* stream, size_t streamSize, const Lz11Header& header, char* output, size_t outputSize,
                      size_t* produced);

// The most bytes a stream of `size` decoded bytes takes as CompressLz11 writes it: its header, every byte
// a literal with a flag byte to each eight, and the zero padding to a multiple of 4.
uint64_t LargestLz11Stream(uint64_t size);

// Compresses `size` bytes (less than 4 GiB) into `stream`, which holds LargestLz11Stream(size): the header
// (the extended one where the size needs it, or is 0), then the shortest stream of each stretch of 1 MiB
// (a literal 9 bits, a reference 17, 25 or 33 by its length's class, over the longest match at each place,
// found exactly up to 273 bytes), then zero bytes to a multiple of 4; yields its length. Fails only where
// its working memory cannot be had.
int CompressLz11(const char* data, size_t size, char* stream, size_t* streamSize);
