#include "pack_layout_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "pack_plan.h"

namespace {

void Fail(const char* what, size_t index) {
  fprintf(stderr, "entry %zu: %s\n", index, what);
  abort();
}

// What the packer takes from a list: an empty name (an entry with no data), or one its rule takes.
bool Accepted(const MemberName& listed, bool windowsNames) {
  if (listed.nameLength == 0) return true;
  std::string fileName(listed.name, listed.nameLength);  // on POSIX the file calls' name is the name itself
  NameVerdict nameVerdict = JudgeMemberName(fileName.c_str(), strlen(fileName.c_str()), windowsNames);
  return JudgePackedName(nameVerdict, listed.nameLength, 0) == kPackedNameTaken;
}

// A size of the input's own choosing for each name; an empty name has no data.
uint64_t SizeFor(const MemberName& listed) {
  if (listed.nameLength == 0) return 0;
  return (static_cast<unsigned char>(listed.name[0]) * 7u + listed.nameLength) % 301u;
}

int AppendTo(void* image, const char* bytes, size_t byteCount) {
  static_cast<std::string*>(image)->append(bytes, byteCount);
  return 0;
}

// The archive as the packer writes it, its table in pieces of `pieceEntries` entries, each member's data
// filled with the low byte of its index.
std::string LayOutArchive(const std::vector<PlannedEntry>& entries, uint64_t archiveSize, size_t pieceEntries) {
  std::string image(kHeaderSize, '\0');
  LayOutHeader(static_cast<uint32_t>(entries.size()), &image[0]);
  std::vector<char> piece(pieceEntries * kEntrySize);
  if (LayOutTable(entries.data(), entries.size(), piece.data(), pieceEntries, AppendTo, &image) != 0) {
    Fail("the table could not be laid out", entries.size());
  }
  for (size_t index = 0; index < entries.size(); ++index) {
    image.append(entries[index].dataSize, static_cast<char>(index & 0xFF));
  }
  if (image.size() != archiveSize) Fail("the data does not end where the archive's size says", entries.size());
  return image;
}

void ReadBack(const std::string& image, const std::vector<PlannedEntry>& entries, bool windowsNames) {
  const int32_t imageSize = static_cast<int32_t>(image.size());
  uint32_t entryCount = 0;
  if (ReadEntryCount(image.data(), imageSize, &entryCount) != 0 || entryCount != entries.size()) Fail("count", 0);
  if (CountListedEntries(imageSize, entryCount) != entryCount) Fail("not every entry is in the image", 0);
  uint64_t expectedOffset = kHeaderSize + static_cast<uint64_t>(entries.size()) * kEntrySize;
  for (uint32_t index = 0; index < entryCount; ++index) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.data(), imageSize, index, &entry) != 0) Fail("unreadable", index);
    const MemberName& name = entries[index].name;
    if (entry.nameLength != name.nameLength || memcmp(entry.name, name.name, entry.nameLength) != 0) {
      Fail("another name", index);
    }
    if (!entry.dataInImage || entry.dataOffset != expectedOffset || entry.dataSize != entries[index].dataSize) {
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
  std::vector<PlannedEntry> entries;
  for (size_t index = 0; index < listedCount; ++index) {
    if (!Accepted(listed[index], windowsNames)) continue;
    entries.push_back({listed[index], listed[index], nullptr, SizeFor(listed[index])});
  }
  uint64_t archiveSize = 0;
  if (ArchiveSize(entries.data(), entries.size(), &archiveSize) != 0) return;  // refused: too big
  ReadBack(LayOutArchive(entries, archiveSize, pieceEntries), entries, windowsNames);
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
