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

// A layout of the input's own choosing: the games', or any the rule allows.
ArchiveLayout LayoutFor(const uint8_t* data, size_t size) {
  if (size < 3 || data[1] % 4 == 0) return GamesLayout();
  uint32_t firstAlignment = 1u << (data[1] % 13);
  ArchiveLayout layout = {firstAlignment, firstAlignment * static_cast<uint64_t>(data[2] % 3), 1u << (data[2] % 13),
                          (data[1] & 0x40) != 0, (data[1] & 0x80) != 0};
  return layout;
}

// The archive as the packer writes it, its table in pieces of `pieceEntries` entries, each member's data
// filled with the low byte of its index, zero bytes where the layout pads.
std::string LayOutArchive(const std::vector<PlannedEntry>& entries, const ArchiveLayout& layout, uint64_t archiveSize,
                          size_t pieceEntries) {
  std::string image(kHeaderSize, '\0');
  LayOutHeader(static_cast<uint32_t>(entries.size()), &image[0]);
  std::vector<char> piece(pieceEntries * kEntrySize);
  if (LayOutTable(entries.data(), entries.size(), layout, piece.data(), pieceEntries, AppendTo, &image) != 0) {
    Fail("the table could not be laid out", entries.size());
  }
  uint64_t end = 0;
  for (size_t index = 0; index < entries.size(); ++index) {
    uint64_t start = MemberStart(layout, entries.size(), index, end);
    if (start < image.size()) Fail("a member starts inside what stands before it", index);
    image.resize(start, '\0');
    image.append(entries[index].dataSize, static_cast<char>(index & 0xFF));
    end = image.size();
  }
  uint64_t fileEnd = ArchiveEnd(layout, entries.size(), end);
  if (fileEnd < image.size()) Fail("the archive ends inside its last member", entries.size());
  image.resize(fileEnd, '\0');
  if (image.size() != archiveSize) Fail("the data does not end where the archive's size says", entries.size());
  return image;
}

// Every entry read back where the layout put it, with its own bytes; every byte between them zero; and
// the layout learned from the image lays the same entries out again to the same table and size.
void ReadBack(const std::string& image, const std::vector<PlannedEntry>& entries, const ArchiveLayout& layout,
              bool windowsNames) {
  const int32_t imageSize = static_cast<int32_t>(image.size());
  uint32_t entryCount = 0;
  if (ReadEntryCount(image.data(), imageSize, &entryCount) != 0 || entryCount != entries.size()) Fail("count", 0);
  if (CountListedEntries(imageSize, entryCount) != entryCount) Fail("not every entry is in the image", 0);
  std::vector<bool> covered(image.size(), false);
  uint64_t end = 0;
  for (uint32_t index = 0; index < entryCount; ++index) {
    ArchiveEntry entry = {};
    if (ReadEntry(image.data(), imageSize, index, &entry) != 0) Fail("unreadable", index);
    const MemberName& name = entries[index].name;
    if (entry.nameLength != name.nameLength || memcmp(entry.name, name.name, entry.nameLength) != 0) {
      Fail("another name", index);
    }
    uint64_t expectedOffset = MemberStart(layout, entryCount, index, end);
    if (!entry.dataInImage || entry.dataOffset != expectedOffset || entry.dataSize != entries[index].dataSize) {
      Fail("another offset or size", index);
    }
    if (entry.dataOffset < end) Fail("overlaps the member before", index);
    for (uint32_t byte = 0; byte < entry.dataSize; ++byte) {
      if (static_cast<unsigned char>(image[entry.dataOffset + byte]) != (index & 0xFF)) Fail("another's data", index);
      covered[entry.dataOffset + byte] = true;
    }
    if (entry.nameLength > 0 && JudgeMemberName(entry.name, entry.nameLength, windowsNames) != kNameSafe) {
      Fail("the extractor refuses a name the packer accepted", index);
    }
    end = static_cast<uint64_t>(entry.dataOffset) + entry.dataSize;
  }
  size_t tableEnd = kHeaderSize + static_cast<size_t>(entryCount) * kEntrySize;
  for (size_t byte = tableEnd; byte < image.size(); ++byte) {
    if (!covered[byte] && image[byte] != 0) Fail("padding that is not zero", byte);
  }
  ArchiveLayout learned = LearnLayout(image.data() + kHeaderSize, entryCount, image.size());
  uint64_t relaidSize = 0;
  if (ArchiveSize(entries.data(), entries.size(), learned, &relaidSize) != 0 || relaidSize != image.size()) {
    Fail("the learned layout gives another size", entryCount);
  }
  std::string relaid;
  std::vector<char> piece(kEntrySize);
  LayOutTable(entries.data(), entries.size(), learned, piece.data(), 1, AppendTo, &relaid);
  if (relaid != image.substr(kHeaderSize, tableEnd - kHeaderSize)) Fail("the learned layout gives another table", 0);
}

void CheckUnderRules(const MemberName* listed, size_t listedCount, bool windowsNames, size_t pieceEntries,
                     const ArchiveLayout& layout) {
  std::vector<PlannedEntry> entries;
  for (size_t index = 0; index < listedCount; ++index) {
    if (!Accepted(listed[index], windowsNames)) continue;
    entries.push_back({listed[index], listed[index], nullptr, SizeFor(listed[index])});
  }
  uint64_t archiveSize = 0;
  if (ArchiveSize(entries.data(), entries.size(), layout, &archiveSize) != 0) return;  // refused: too big
  ReadBack(LayOutArchive(entries, layout, archiveSize, pieceEntries), entries, layout, windowsNames);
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
  ArchiveLayout layout = LayoutFor(data, size);
  CheckUnderRules(listed, listedCount, false, pieceEntries, layout);
  CheckUnderRules(listed, listedCount, true, pieceEntries, layout);
  free(listed);
}
