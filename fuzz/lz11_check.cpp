#include "lz11_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lz11.h"

namespace {

void Fail(const char* what) {
  fprintf(stderr, "lz11: %s\n", what);
  abort();
}

// The most a check decodes, so that a header that claims gigabytes costs no gigabytes here.
const uint64_t kLargestChecked = 1u << 20;

}  // namespace

void CheckLz11Decoding(const uint8_t* data, size_t size) {
  const char* stream = reinterpret_cast<const char*>(data);
  Lz11Header header = {};
  if (ReadLz11Header(stream, size, &header) != 0) return;
  if (header.dataStart > size) Fail("the data starts past the stream");
  uint64_t room = Lz11OutputBound(header, size);
  if (room > kLargestChecked) room = kLargestChecked;
  std::vector<char> output(static_cast<size_t>(room) + 1, '\xA5');
  size_t produced = 0;
  Lz11Result result = DecodeLz11(stream, size, header, output.data(), static_cast<size_t>(room), &produced);
  if (produced > room) Fail("more bytes than the room given");
  if (output[static_cast<size_t>(room)] != '\xA5') Fail("a byte written past the room given");
  if ((result == kLz11Whole) != (produced == room)) Fail("whole exactly when the room is filled");
  // The bytes before a fault, or before the room's end, decode the same with just that room.
  std::vector<char> again(produced + 1, '\x5A');
  size_t producedAgain = 0;
  if (DecodeLz11(stream, size, header, again.data(), produced, &producedAgain) != kLz11Whole) {
    Fail("the good bytes do not decode whole again");
  }
  if (producedAgain != produced || memcmp(again.data(), output.data(), produced) != 0) Fail("other bytes again");
  if (again[produced] != '\x5A') Fail("a byte written past the smaller room");
}
