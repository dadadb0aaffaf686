// Builds ".one" archive images for tests, the fuzz corpus and the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MemberSpec {
  std::string name;
  std::string data;
};

// One directory entry as it will stand in the table; `nameField` is padded with 0 bytes to 56.
struct RawEntry {
  std::string nameField;
  uint32_t dataOffset;
  uint32_t dataSize;
};

void AppendUint32(std::string& image, uint32_t value);

// A well-formed archive: the table in member order, then each member's data in the same order.
std::string BuildArchive(const std::vector<MemberSpec>& members);

// Where a test's archive places its members, written from what the games' archives are known to do: the
// first at the table's end rounded up to `firstAlignment`, plus `firstGap`; each later one at the first
// multiple of `alignment` at or above the end of the one before, or strictly above it with `gapAlways`;
// with `paddedEnd`, zero bytes to where one more would start (to `firstAlignment` for a single member).
struct Placement {
  uint32_t firstAlignment;
  uint32_t firstGap;
  uint32_t alignment;
  bool gapAlways;
  bool paddedEnd;
};
const Placement kGamesPlacement = {32, 0, 32, true, true};
const Placement kTightPlacement = {1, 0, 1, false, false};  // what BuildArchive lays out

// The placements the games' tools give, and the packer's of before, each with a name for a case's rows.
struct NamedPlacement {
  const char* name;
  Placement placement;
};
const NamedPlacement kKnownPlacements[] = {
    {"TheGames", kGamesPlacement},
    {"ThirtyTwoAtOrAboveUnpadded", {32, 0, 32, false, false}},
    {"ThirtyTwoAtOrAbovePadded", {32, 0, 32, false, true}},
    {"FirstThirtyTwoThenSixtyFour", {32, 0, 64, false, true}},
    {"FirstThirtyTwoThenSixtyFourAlways", {32, 0, 64, true, true}},
    {"SixteenAlwaysUnpadded", {16, 0, 16, true, false}},
    {"PagesAfterAGapOfTwoPages", {4096, 8192, 4096, false, true}},
    {"PackedBeforeAsOnePackDid", kTightPlacement},
};

// The archive of these members in table order, placed so, every gap zero bytes.
std::string BuildPlacedArchive(const std::vector<MemberSpec>& members, const Placement& placement);
// The same, as the games lay their archives out.
std::string BuildGamesArchive(const std::vector<MemberSpec>& members);

// An LZ11 stream of `data`, as the ".onz" files are, made the simplest way: a run of one byte as
// references one byte back, every other byte a literal; the 24-bit size, or the extended header where
// the size needs it (or is 0); zero bytes to a multiple of 4 after it.
// With `claimedSize`, the header states that size instead (a stream cut short), and with `padded` false
// no zero bytes follow (which a stream that claims more would decode).
std::string CompressLz11Simply(const std::string& data);
std::string CompressLz11Simply(const std::string& data, uint64_t claimedSize, bool padded);

// A second LZ11 decoder, the least that follows the format's description, to hold the programs' streams
// to the format itself rather than to the project's decoder alone. The stream must be whole.
std::string DecodeLz11Minimally(const std::string& stream);

// Any archive at all: `entryCount` need not match the entries given, and `data` follows the table.
std::string BuildRawArchive(uint32_t entryCount, const std::vector<RawEntry>& entries, const std::string& data);
