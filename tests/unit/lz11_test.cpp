// The LZ11 decoder against streams built here by hand from the format's own description: every length
// class at its edges, the nearest and farthest displacements, copies that overlap what they write, both
// headers, and streams cut or damaged anywhere.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "archive_builder.h"
#include "lz11.h"

namespace {

// A reference's bytes, as the format lays them out.
std::string Reference(size_t length, size_t displacement) {
  size_t back = displacement - 1;
  std::string bytes;
  if (length <= 16) {
    bytes = {static_cast<char>((length - 1) << 4 | back >> 8), static_cast<char>(back & 0xFF)};
  } else if (length <= 272) {
    size_t value = length - 0x11;
    bytes = {static_cast<char>(value >> 4), static_cast<char>((value & 0xF) << 4 | back >> 8),
             static_cast<char>(back & 0xFF)};
  } else {
    size_t value = length - 0x111;
    bytes = {static_cast<char>(0x10 | value >> 12), static_cast<char>(value >> 4 & 0xFF),
             static_cast<char>((value & 0xF) << 4 | back >> 8), static_cast<char>(back & 0xFF)};
  }
  return bytes;
}

struct Item {
  bool isReference;
  std::string literal;  // one byte
  size_t length;
  size_t displacement;
};
Item Literal(char byte) { return {false, std::string(1, byte), 0, 0}; }
Item Copy(size_t length, size_t displacement) { return {true, "", length, displacement}; }

// The header for `size` (the extended one where `extended`), then the items, eight to a flag byte.
std::string StreamOf(uint64_t size, const std::vector<Item>& items, bool extended = false) {
  std::string stream(1, '\x11');
  if (!extended) {
    for (int shift = 0; shift < 24; shift += 8) stream.push_back(static_cast<char>(size >> shift & 0xFF));
  } else {
    stream.append(3, '\0');
    AppendUint32(stream, static_cast<uint32_t>(size));
  }
  for (size_t first = 0; first < items.size(); first += 8) {
    size_t flagAt = stream.size();
    stream.push_back('\0');
    for (size_t index = first; index < items.size() && index < first + 8; ++index) {
      if (items[index].isReference) {
        stream[flagAt] = static_cast<char>(stream[flagAt] | 0x80 >> (index - first));
        stream += Reference(items[index].length, items[index].displacement);
      } else {
        stream += items[index].literal;
      }
    }
  }
  return stream;
}

// What the items decode to, copied byte by byte as the format says.
std::string Expected(const std::vector<Item>& items) {
  std::string output;
  for (const Item& item : items) {
    if (!item.isReference) {
      output += item.literal;
      continue;
    }
    for (size_t index = 0; index < item.length; ++index) output.push_back(output[output.size() - item.displacement]);
  }
  return output;
}

struct Decoded {
  Lz11Result result;
  std::string output;
};

Decoded Decode(const std::string& stream, size_t outputSize) {
  Lz11Header header = {};
  EXPECT_EQ(ReadLz11Header(stream.data(), stream.size(), &header), 0);
  std::string output(outputSize, '\0');
  size_t produced = 0;
  Lz11Result result = DecodeLz11(stream.data(), stream.size(), header, &output[0], outputSize, &produced);
  output.resize(produced);
  return {result, output};
}

TEST(DecodeLz11, EveryLengthClassAtItsEdgesEveryDisplacementAndOverlappingCopies) {
  std::vector<Item> items;
  for (int index = 0; index < 4096; ++index) items.push_back(Literal(static_cast<char>(index * 37 % 251)));
  const std::pair<size_t, size_t> copies[] = {
      {3, 1},     {16, 4096},    {17, 2},  {272, 4096}, {273, 3},  // the first and last length of each class
      {65808, 1}, {65808, 4096}, {100, 7}, {5, 5},                 // the longest, overlapping runs, an exact fit
  };
  for (const auto& copy : copies) items.push_back(Copy(copy.first, copy.second));
  items.push_back(Literal('z'));
  const std::string expected = Expected(items);
  for (bool extended : {false, true}) {
    Decoded decoded = Decode(StreamOf(expected.size(), items, extended), expected.size());
    EXPECT_EQ(decoded.result, kLz11Whole) << (extended ? "extended header" : "24-bit header");
    EXPECT_TRUE(decoded.output == expected) << (extended ? "extended header" : "24-bit header");
  }
}

// A size past 24 bits takes the extended header, and a size of 0 too.
TEST(ReadLz11Header, ReadsBothFormsAndRefusesWhatIsNoHeader) {
  const std::string large(16u << 20 | 5, 'r');
  const std::string stream = CompressLz11Simply(large);
  Lz11Header header = {};
  ASSERT_EQ(ReadLz11Header(stream.data(), stream.size(), &header), 0);
  EXPECT_EQ(header.decodedSize, large.size());
  EXPECT_EQ(header.dataStart, 8u);
  Decoded decoded = Decode(stream, large.size());
  EXPECT_EQ(decoded.result, kLz11Whole);
  EXPECT_TRUE(decoded.output == large);
  const std::string empty = StreamOf(0, {}, true);
  ASSERT_EQ(ReadLz11Header(empty.data(), empty.size(), &header), 0);
  EXPECT_EQ(header.decodedSize, 0u);
  const std::string refused[] = {"", std::string("\x11\x01\x00", 3), std::string("\x11\0\0\0\x05\0\0", 7),
                                 std::string("\x10\x05\0\0", 4)};
  for (const std::string& bytes : refused) EXPECT_EQ(ReadLz11Header(bytes.data(), bytes.size(), &header), 1);
}

struct DamagedCase {
  const char* what;
  std::string stream;
  size_t size;
  Lz11Result result;
  std::string decoded;  // every good byte before the fault
};

TEST(DecodeLz11, AStreamCutOrDamagedGivesEveryByteBeforeTheFault) {
  const std::string abc = StreamOf(6, {Literal('a'), Literal('b'), Literal('c'), Copy(3, 3)});
  const std::string three = StreamOf(21, {Literal('a'), Copy(20, 1)});
  const std::string four = StreamOf(301, {Literal('a'), Copy(300, 1)});
  const DamagedCase cases[] = {
      {"whole", abc, 6, kLz11Whole, "abcabc"},
      {"zero padding after its end", abc + std::string(3, '\0'), 6, kLz11Whole, "abcabc"},
      {"a reference past the size ends at the size", StreamOf(5, {Literal('a'), Copy(16, 1)}), 5, kLz11Whole, "aaaaa"},
      {"cut after its header", abc.substr(0, 4), 6, kLz11EndsEarly, ""},
      {"cut inside a literal's group", abc.substr(0, 7), 6, kLz11EndsEarly, "ab"},
      {"cut inside a two-byte reference", abc.substr(0, 9), 6, kLz11EndsEarly, "abc"},
      {"cut inside a three-byte reference", three.substr(0, three.size() - 1), 21, kLz11EndsEarly, "a"},
      {"cut inside a four-byte reference", four.substr(0, four.size() - 2), 301, kLz11EndsEarly, "a"},
      {"a reference before the output's start", StreamOf(6, {Literal('a'), Copy(3, 2)}), 6, kLz11ReachesBefore, "a"},
      {"a first item that is a reference", StreamOf(3, {Copy(3, 1)}), 3, kLz11ReachesBefore, ""},
      {"a size larger than the stream gives", abc, 100, kLz11EndsEarly, "abcabc"},
  };
  for (const DamagedCase& damaged : cases) {
    Decoded decoded = Decode(damaged.stream, damaged.size);
    EXPECT_EQ(decoded.result, damaged.result) << damaged.what;
    EXPECT_EQ(decoded.output, damaged.decoded) << damaged.what;
  }
}

// No stream decodes to more than the bound says: eight of the longest references to a flag byte.
TEST(LargestLz11Output, HoldsForTheLongestReferences) {
  std::vector<Item> items = {Literal('x')};
  for (int index = 0; index < 63; ++index) items.push_back(Copy(65808, 1));
  const std::string stream = StreamOf(Expected(items).size(), items, true);
  Decoded decoded = Decode(stream, 1u << 23);
  EXPECT_EQ(decoded.output.size(), 1 + 63 * 65808u);
  EXPECT_GE(LargestLz11Output(stream.size() - 8), decoded.output.size());
  EXPECT_LT(LargestLz11Output(stream.size() - 8), decoded.output.size() * 11 / 10) << "and is near it";
}

std::string Compressed(const std::string& data) {
  std::string stream(LargestLz11Stream(data.size()), '\0');
  size_t streamSize = 0;
  EXPECT_EQ(CompressLz11(data.data(), data.size(), &stream[0], &streamSize), 0);
  stream.resize(streamSize);
  return stream;
}

// Data as the games' archives hold it: text, tables of numbers, runs of zeros, noise, repeats just within
// the window and just past it.
std::string GameLikeData(size_t size, unsigned seed) {
  std::string data;
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state]() { return state = state * 1103515245u + 12345u; };
  static const char* const kWords[] = {"texture", "model", "stage", " ", "\r\n", "0.000", "vertex", "space   "};
  while (data.size() < size) {
    switch (next() >> 28 & 3) {
      case 0:
        data += kWords[next() >> 29];
        break;
      case 1:
        data.append(next() >> 22, '\0');
        break;
      case 2:
        for (int index = 0; index < 16; ++index) data.push_back(static_cast<char>(next() >> 24));
        break;
      default: {
        size_t back = data.size() > 4097 ? (next() >> 31 ? 4096 : 4097) : data.size();
        size_t length = next() >> 24;
        for (size_t index = 0; index < length && back > 0; ++index) data.push_back(data[data.size() - back]);
      }
    }
  }
  data.resize(size);
  return data;
}

// Every stream the compressor makes decodes back byte for byte, through both decoders: with no bytes, one,
// runs longer than the longest copy, data past a stretch of 1 MiB, and past 24 bits of size.
TEST(CompressLz11, EveryStreamDecodesBackThroughBothDecoders) {
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"nothing", ""},
      {"one byte", "x"},
      {"a run past the longest copy", std::string(200000, 'r')},
      {"game-like data", GameLikeData(300000, 1)},
      {"past a stretch of 1 MiB", GameLikeData((1u << 20) + 12345, 2)},
      {"past 24 bits of size", GameLikeData((16u << 20) + 3, 3)},
  };
  for (const auto& input : inputs) {
    const std::string stream = Compressed(input.second);
    EXPECT_EQ(stream.size() % 4, 0u) << input.first;
    EXPECT_LE(stream.size(), LargestLz11Stream(input.second.size())) << input.first;
    Decoded decoded = Decode(stream, input.second.size());
    EXPECT_EQ(decoded.result, kLz11Whole) << input.first;
    EXPECT_TRUE(decoded.output == input.second) << input.first;
    EXPECT_TRUE(DecodeLz11Minimally(stream) == input.second) << input.first;
  }
  EXPECT_LT(Compressed(std::string(200000, 'r')).size(), 32u) << "a run takes four copies of at most 65,808";
}

// The fewest bits any LZ11 stream of `data` takes: at each place a literal, or a copy of every length
// from 3 up to the longest match there, the longest match found by trying every displacement.
uint64_t FewestBits(const std::string& data) {
  std::vector<uint64_t> bits(data.size() + 1, 0);
  for (size_t at = data.size(); at-- > 0;) {
    size_t longest = 0;
    for (size_t displacement = 1; displacement <= 4096 && displacement <= at; ++displacement) {
      size_t length = 0;
      while (at + length < data.size() && length < 65808 && data[at + length] == data[at + length - displacement])
        ++length;
      if (length > longest) longest = length;
    }
    bits[at] = bits[at + 1] + 9;
    for (size_t length = 3; length <= longest; ++length) {
      uint64_t copy = length <= 16 ? 17 : length <= 272 ? 25 : 33;
      if (bits[at + length] + copy < bits[at]) bits[at] = bits[at + length] + copy;
    }
  }
  return bits[0];
}

// Words of a small vocabulary in any order: each three bytes have many places in the window, the longest
// match is rarely the nearest, and a search that gives up early misses it.
std::string FewWords(size_t size, unsigned seed) {
  static const char* const kWords[] = {"the ", "ring ", "a ", "of ", "to ", "sonic "};
  std::string data;
  uint32_t state = seed;
  while (data.size() < size) {
    state = state * 1103515245u + 12345u;
    data += kWords[(state >> 16) % 6];
  }
  data.resize(size);
  return data;
}

// The compressor's stream against the shortest of all, on data small enough to search exhaustively: within
// half a percent of its bytes (and of the padding to four) on words, where a search that gives up early
// misses the longest match; within 4 % on data more repetitive than any game's (twenty-five to one), where
// a greedy parse takes far more, and where each run longer than 273 bytes that follows another such run
// may cost a reference more than the shortest (of the places alike in their first 273 bytes, the latest
// is tried, not the one that runs furthest).
TEST(CompressLz11, ComesNearTheShortestStream) {
  const struct {
    const char* name;
    std::string data;
    double most;
  } inputs[] = {
      {"few words", FewWords(4000, 3), 1.005},
      {"repetitive data", GameLikeData(4000, 1), 1.04},
      {"other repetitive data", GameLikeData(4000, 2), 1.04},
  };
  for (const auto& input : inputs) {
    const uint64_t fewest = FewestBits(input.data);
    const uint64_t shortest = 4 + (fewest + 7) / 8;  // its header and its bits, whole bytes
    const std::string stream = Compressed(input.data);
    EXPECT_LE(static_cast<double>(stream.size()), input.most * static_cast<double>(shortest) + 3) << input.name;
  }
}

}  // namespace
