/*
 * Lays out archive images in memory and writes and reads LZ11 streams. The archive builders work
 * out where each member's data starts, counted from the image's first byte, and hand the entries
 * to BuildRawArchive, which writes the table without checking them, so a caller can also pass
 * entries that fit nothing. The compressor and the decoder share no code, and nothing here keeps
 * state between calls.
 */
#include "archive_builder.h"

void AppendUint32(std::string& image, uint32_t value) {
  // Lowest byte first: 0x1234 is stored as 34 12 00 00.
  for (int shift = 0; shift < 32; shift += 8) image.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::string BuildRawArchive(uint32_t entryCount, const std::vector<RawEntry>& entries, const std::string& data) {
  std::string image = "one.";
  AppendUint32(image, entryCount);
  for (const RawEntry& entry : entries) {
    // Cut first, then padded, so an entry takes 64 bytes (56 + 4 + 4) whatever the name's length;
    // a name of 56 bytes or more has no 0 byte after it.
    std::string field = entry.nameField.substr(0, 56);
    field.resize(56, '\0');
    image += field;
    AppendUint32(image, entry.dataOffset);
    AppendUint32(image, entry.dataSize);
  }
  return image + data;
}

std::string BuildArchive(const std::vector<MemberSpec>& members) {
  std::vector<RawEntry> entries;
  std::string data;
  // For "alpha" and "beta" the table ends at 8 + 128 = 136, so their data starts at 136 and 141.
  uint32_t dataOffset = static_cast<uint32_t>(8 + 64 * members.size());
  for (const MemberSpec& member : members) {
    entries.push_back(
        {member.name, dataOffset + static_cast<uint32_t>(data.size()), static_cast<uint32_t>(member.data.size())});
    data += member.data;
  }
  return BuildRawArchive(static_cast<uint32_t>(members.size()), entries, data);
}

namespace {

// With alignment 32, an end of 136 gives 160 either way; an end of 160 stays, or gives 192 when
// `strictly`. The alignment must not be 0.
size_t Above(size_t end, uint32_t alignment, bool strictly) {
  size_t multiple = end - end % alignment;
  return multiple == end && !strictly ? end : multiple + alignment;
}

}  // namespace

std::string BuildPlacedArchive(const std::vector<MemberSpec>& members, const Placement& placement) {
  std::vector<RawEntry> entries;
  const size_t tableEnd = 8 + 64 * members.size();
  // Zero bytes hold the table's room, so that image.size() is the next member's offset in the
  // finished archive; the return puts the real table in their place.
  std::string image(Above(tableEnd, placement.firstAlignment, false) + placement.firstGap, '\0');
  for (size_t index = 0; index < members.size(); ++index) {
    if (index > 0) image.resize(Above(image.size(), placement.alignment, placement.gapAlways), '\0');
    entries.push_back(
        {members[index].name, static_cast<uint32_t>(image.size()), static_cast<uint32_t>(members[index].data.size())});
    image += members[index].data;
  }
  // With kGamesPlacement, "alpha" alone starts at 96, ends at 101 and is padded to 128.
  if (placement.paddedEnd && !members.empty()) {
    uint32_t alignment = members.size() == 1 ? placement.firstAlignment : placement.alignment;
    image.resize(Above(image.size(), alignment, placement.gapAlways), '\0');
  }
  // Drops the alignment and gap added after the table, leaving the 8 header bytes alone.
  if (members.empty() && !placement.paddedEnd) image.resize(8);
  return BuildRawArchive(static_cast<uint32_t>(members.size()), entries, "") + image.substr(tableEnd);
}

std::string BuildGamesArchive(const std::vector<MemberSpec>& members) {
  return BuildPlacedArchive(members, kGamesPlacement);
}

std::string CompressLz11Simply(const std::string& data) { return CompressLz11Simply(data, data.size(), true); }

std::string CompressLz11Simply(const std::string& data, uint64_t claimedSize, bool padded) {
  std::string stream(1, '\x11');
  // A 24-bit size of 0 announces the 32-bit one, so a size of 0 itself needs the long form too.
  if (claimedSize > 0 && claimedSize < (1u << 24)) {
    for (int shift = 0; shift < 24; shift += 8) stream.push_back(static_cast<char>(claimedSize >> shift & 0xFF));
  } else {
    stream.append(3, '\0');
    AppendUint32(stream, static_cast<uint32_t>(claimedSize));
  }
  size_t flagAt = 0;
  // Counts as a full group, so the first item opens a flag byte; later ones open only when an item
  // follows.
  int items = 8;
  for (size_t position = 0; position < data.size();) {
    if (items == 8) {
      flagAt = stream.size();
      stream.push_back('\0');
      items = 0;
    }
    size_t run = 0;
    // The first byte has none before it to refer to. 65808 is 0xFFFF + 0x111, the longest run the
    // four-byte form can hold.
    while (position > 0 && position + run < data.size() && run < 65808 && data[position + run] == data[position - 1]) {
      ++run;
    }
    // The two-byte form keeps run - 1 in its top four bits, where 0 and 1 mark the longer forms,
    // so runs of 1 or 2 go out as literals.
    if (run >= 3) {
      stream[flagAt] = static_cast<char>(stream[flagAt] | 0x80 >> items);
      if (run <= 16) {
        stream.push_back(static_cast<char>((run - 1) << 4));  // displacement 1 is stored as 0
        stream.push_back('\0');
      } else if (run <= 272) {
        stream.push_back(static_cast<char>((run - 0x11) >> 4));
        stream.push_back(static_cast<char>(((run - 0x11) & 0xF) << 4));
        stream.push_back('\0');
      } else {
        // A run of 300 leaves 27 (0x1B) and is stored as 10 01 B0 00.
        stream.push_back(static_cast<char>(0x10 | (run - 0x111) >> 12));
        stream.push_back(static_cast<char>((run - 0x111) >> 4 & 0xFF));
        stream.push_back(static_cast<char>(((run - 0x111) & 0xF) << 4));
        stream.push_back('\0');
      }
      position += run;
    } else {
      stream.push_back(data[position++]);
    }
    ++items;
  }
  if (padded) stream.resize((stream.size() + 3) / 4 * 4, '\0');
  return stream;
}

std::string DecodeLz11Minimally(const std::string& stream) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(stream.data());
  size_t size = size_t{in[1]} | size_t{in[2]} << 8 | size_t{in[3]} << 16;
  size_t at = 4;
  if (size == 0) {
    size = size_t{in[4]} | size_t{in[5]} << 8 | size_t{in[6]} << 16 | size_t{in[7]} << 24;
    at = 8;
  }
  std::string out;
  while (out.size() < size) {
    unsigned flags = in[at++];
    // Stopping at `size` within a group keeps unused flag bits and the padding from being decoded.
    for (int bit = 7; bit >= 0 && out.size() < size; --bit) {
      if (!(flags >> bit & 1)) {
        out.push_back(static_cast<char>(in[at++]));
        continue;
      }
      unsigned b0 = in[at], b1 = in[at + 1], high = b0 >> 4;
      size_t length, displacement;
      if (high >= 2) {
        length = high + 1, displacement = ((b0 & 0xF) << 8 | b1) + 1, at += 2;
      } else if (high == 0) {
        unsigned b2 = in[at + 2];
        length = ((b0 & 0xF) << 4 | b1 >> 4) + 0x11, displacement = ((b1 & 0xF) << 8 | b2) + 1, at += 3;
      } else {
        unsigned b2 = in[at + 2], b3 = in[at + 3];
        length = ((b0 & 0xF) << 12 | b1 << 4 | b2 >> 4) + 0x111, displacement = ((b2 & 0xF) << 8 | b3) + 1, at += 4;
      }
      // Copied byte by byte, as a reference may reach into bytes it is itself adding: displacement
      // 1 repeats the last byte.
      for (size_t index = 0; index < length; ++index) out.push_back(out[out.size() - displacement]);
    }
  }
  return out;
}
