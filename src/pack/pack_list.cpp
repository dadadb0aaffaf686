/*
 * Turns list text into name slices and lays out archive bytes in memory the caller provides. The
 * names point into the text, so it must outlive them. The size check comes before the table
 * layout, which narrows offsets and sizes to 32 bits unchecked.
 */
#include "pack_list.h"

#include <cstdlib>
#include <cstring>

#include "format.h"

namespace {

// Shifts rather than copies, so the host's byte order does not matter: 0x0102 becomes 02 01 00 00.
void WriteUint32LittleEndian(uint32_t value, char* bytes) {
  for (int index = 0; index < 4; ++index) bytes[index] = static_cast<char>(value >> (8 * index) & 0xFF);
}

bool StartsWith(const char* text, size_t textSize, const char* start, size_t startSize) {
  return textSize >= startSize && memcmp(text, start, startSize) == 0;
}

}  // namespace

ListResult SplitOrderList(const char* text, size_t textSize, ListedName** names, size_t* nameCount) {
  if (StartsWith(text, textSize, "\xFF\xFE", 2) || StartsWith(text, textSize, "\xFE\xFF", 2) ||
      memchr(text, 0, textSize) != nullptr) {
    return kListNotPlainText;
  }
  if (StartsWith(text, textSize, "\xEF\xBB\xBF", 3)) {
    text += 3;
    textSize -= 3;
  }
  size_t lineCount = 0;
  for (size_t position = 0; position < textSize; ++position) lineCount += text[position] == '\n';
  // "a\r\nb" has one '\n' but counts as two lines.
  if (textSize > 0 && text[textSize - 1] != '\n') ++lineCount;  // the last line without its end
  *names = static_cast<ListedName*>(malloc((lineCount > 0 ? lineCount : 1) * sizeof(ListedName)));
  if (*names == nullptr) return kListNoMemory;
  size_t lineStart = 0;
  *nameCount = 0;
  // Runs to textSize itself to close a last line without '\n'; the count check stops "a\n" from
  // yielding an empty second entry.
  for (size_t position = 0; position <= textSize && *nameCount < lineCount; ++position) {
    if (position < textSize && text[position] != '\n') continue;
    size_t lineEnd = position;
    if (lineEnd > lineStart && text[lineEnd - 1] == '\r') --lineEnd;
    (*names)[(*nameCount)++] = {text + lineStart, lineEnd - lineStart};
    lineStart = position + 1;
  }
  return kListRead;
}

int ArchiveSize(const uint64_t* dataSizes, size_t entryCount, uint64_t* archiveSize) {
  const uint64_t kLargestArchive = INT32_MAX;
  if (entryCount > (kLargestArchive - kHeaderSize) / kEntrySize) return 1;
  uint64_t size = kHeaderSize + static_cast<uint64_t>(entryCount) * kEntrySize;
  for (size_t index = 0; index < entryCount; ++index) {
    // Subtracting from the limit cannot wrap, since size never exceeds it; adding a huge data size
    // could.
    if (dataSizes[index] > kLargestArchive - size) return 1;
    size += dataSizes[index];
  }
  *archiveSize = size;
  return 0;
}

void LayOutHeader(uint32_t entryCount, char* header) {
  memcpy(header, kArchiveMagic, sizeof kArchiveMagic);
  WriteUint32LittleEndian(entryCount, header + 4);
}

void LayOutEntry(const char* name, size_t nameLength, uint32_t dataOffset, uint32_t dataSize, char* entry) {
  // Clears the padding first; a name that fills the field has no 0 after it.
  memset(entry, 0, kNameFieldSize);
  memcpy(entry, name, nameLength);
  WriteUint32LittleEndian(dataOffset, entry + kNameFieldSize);
  WriteUint32LittleEndian(dataSize, entry + kNameFieldSize + 4);
}

void LayOutTablePiece(const ListedName* names, const uint64_t* dataSizes, size_t first, size_t count,
                      uint64_t* dataOffset, char* piece) {
  // With two entries of 10 and 20 bytes and *dataOffset at 136, they get offsets 136 and 146, and
  // 166 is left for the next piece.
  for (size_t index = first; index < first + count; ++index) {
    LayOutEntry(names[index].name, names[index].nameLength, static_cast<uint32_t>(*dataOffset),
                static_cast<uint32_t>(dataSizes[index]), piece + (index - first) * kEntrySize);
    *dataOffset += dataSizes[index];
  }
}
