#include "pack_layout_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format.h"
#include "member_names.h"
#include "order_list.h"

namespace {

void Fail(const char* what, size_t index) {
  fprintf(stderr, "entry %zu: %s\n", index, what);
  abort();
}

// What the packer takes from a list: an empty name (an entry with no data), or one of at most 56 bytes
// that the name rule lets through.
bool Accepted(const MemberName& listed, bool windowsNames) {
  if (listed.nameLength == 0) return true;
  return listed.nameLength <= kNameFieldSize &&
         JudgeMemberName(listed.name, listed.nameLength, windowsNames) == kNameSafe;
}

// A size of the input's own choosing for each name; an empty name has no data.
uint64_t SizeFor(const MemberName& listed) {
  if (listed.nameLength == 0) return 0;
  return (static_cast<unsigned char>(listed.name[0]) * 7u + listed.nameLength) % 301u;
}

// The archive as the packer writes it, in pieces of `pieceEntries` entries, each member's data filled
// with the low byte of its index.
std::string LayOutArchive(const std::vector<MemberName>& names, const std::vector<uint64_t>& sizes,
                          uint64_t archiveSize, size_t pieceEntries) {
  std::string image(archiveSize, '\0');
  LayOutHeader(static_cast<uint32_t>(names.size()), &image[0]);
  uint64_t dataOffset = kHeaderSize + static_cast<uint64_t>(names.size()) * kEntrySize;
  for (size_t first = 0; first < names.size(); first += pieceEntries) {
    size_t count = names.size() - first < pieceEntries ? names.size() - first : pieceEntries;
    LayOutTablePiece(names.data(), sizes.data(), first, count, &dataOffset, &image[kHeaderSize + first * kEntrySize]);
  }
  if (dataOffset != archiveSize) Fail("the data does not end where the archive's size says", names.size());
  uint64_t position = kHeaderSize + static_cast<uint64_t>(names.size()) * kEntrySize;
  for (size_t index = 0; index < names.size(); ++index) {
    memset(&image[position], static_cast<int>(index & 0xFF), sizes[index]);
    position += sizes[index];
  }
  return image;
}

void ReadBack(const std::string& image, const std::vector<MemberName>& names, const std::vector<uint64_t>& sizes,
              bool windowsNames) {
  const int32_t imageSize = static_cast<int32_t>(image.size());
  uint32_t entryCount = 0;
  if (ReadEntryCount(image.data(), imageSize, &entryCount) != 0 || entryCount != names.size()) Fail("count", 0);
  if (CountListedEntries(imageSize, entryCount) != entryCount) Fail("not every entry is in the image", 0);
  uint64_t expectedOffset = kHeaderSize + static_cast<uint64_t>(names.size()) * kEntrySize;
  for (uint32_t index = 0; index < entryCount; ++index) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.data(), imageSize, index, &entry) != 0) Fail("unreadable", index);
    if (entry.nameLength != names[index].nameLength || memcmp(entry.name, names[index].name, entry.nameLength) != 0) {
      Fail("another name", index);
    }
    if (!entry.dataInImage || entry.dataOffset != expectedOffset || entry.dataSize != sizes[index]) {
      Fail("another offset or size", index);
    }
    for (uint32_t byte = 0; byte < entry.dataSize; ++byte) {
      if (static_cast<unsigned char>(image[entry.dataOffset + byte]) != (index & 0xFF)) Fail("another's data", index);
    }
    if (entry.nameLength > 0 && JudgeMemberName(entry.name, entry.nameLength, windowsNames) != kNameSafe) {
      Fail("the extractor refuses a name the packer accepted", index);
    }
    expectedOffset += entry.dataSize;
  }
}

void CheckUnderRules(const MemberName* listed, size_t listedCount, bool windowsNames, size_t pieceEntries) {
  std::vector<MemberName> names;
  std::vector<uint64_t> sizes;
  for (size_t index = 0; index < listedCount; ++index) {
    if (!Accepted(listed[index], windowsNames)) continue;
    names.push_back(listed[index]);
    sizes.push_back(SizeFor(listed[index]));
  }
  uint64_t archiveSize = 0;
  if (ArchiveSize(sizes.data(), sizes.size(), &archiveSize) != 0) return;  // refused: too big
  ReadBack(LayOutArchive(names, sizes, archiveSize, pieceEntries), names, sizes, windowsNames);
}

}  // namespace

void CheckPackLayout(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  MemberName* listed = nullptr;
  size_t listedCount = 0;
  if (SplitOrderList(text, size, &listed, &listedCount) != kListRead) return;  // refused: not a plain list
  for (size_t index = 0; index < listedCount; ++index) {
    const MemberName& name = listed[index];
    if (name.name < text || name.name + name.nameLength > text + size) Fail("a name outside the list", index);
    if (memchr(name.name, '\n', name.nameLength) != nullptr) Fail("a line end inside a name", index);
  }
  // Pieces of the table as small as one entry, so that every piece boundary is tried.
  size_t pieceEntries = 1 + (size > 0 ? data[0] % 5 : 0);
  CheckUnderRules(listed, listedCount, false, pieceEntries);
  CheckUnderRules(listed, listedCount, true, pieceEntries);
  free(listed);
}
