/*
 * Builds the text of an order list from member names and splits such a text back into names.
 * OrderListSize gives the room that the lines of AppendOrderListLine take up. The names
 * SplitOrderList yields point into its text, so the text must outlive them.
 */
#include "order_list.h"

#include <cstdlib>
#include <cstring>

namespace {

bool StartsWith(const char* text, size_t textSize, const char* start, size_t startSize) {
  return textSize >= startSize && memcmp(text, start, startSize) == 0;
}

}  // namespace

bool StartsWithUtf8ByteOrderMark(const char* text, size_t textSize) {
  return StartsWith(text, textSize, "\xEF\xBB\xBF", 3);
}

size_t OrderListSize(const char* image, int32_t imageSize, uint32_t listedEntries) {
  size_t size = 0;
  for (uint32_t entryIndex = 0; entryIndex < listedEntries; ++entryIndex) {
    ArchiveEntry entry = {};
    // The 2 is for the CR and LF that end each line.
    if (ReadEntry(image, imageSize, entryIndex, &entry) == 0) size += entry.nameLength + 2;
  }
  return size;
}

void AppendOrderListLine(OrderListText& list, const char* name, size_t nameLength) {
  // A line that does not fit is left out whole, never cut.
  if (list.lines == nullptr || list.filled + nameLength + 2 > list.capacity) return;
  memcpy(list.lines + list.filled, name, nameLength);
  list.lines[list.filled + nameLength] = '\r';
  list.lines[list.filled + nameLength + 1] = '\n';
  list.filled += nameLength + 2;
}

ListResult SplitOrderList(const char* text, size_t textSize, MemberName** names, size_t* nameCount) {
  if (StartsWith(text, textSize, "\xFF\xFE", 2) || StartsWith(text, textSize, "\xFE\xFF", 2) ||
      memchr(text, 0, textSize) != nullptr) {
    return kListNotPlainText;
  }
  if (StartsWithUtf8ByteOrderMark(text, textSize)) {
    text += 3;
    textSize -= 3;
  }
  size_t lineCount = 0;
  for (size_t position = 0; position < textSize; ++position) lineCount += text[position] == '\n';
  if (textSize > 0 && text[textSize - 1] != '\n') ++lineCount;  // the last line without its end
  *names = static_cast<MemberName*>(malloc((lineCount > 0 ? lineCount : 1) * sizeof(MemberName)));
  if (*names == nullptr) return kListNoMemory;
  size_t lineStart = 0;
  *nameCount = 0;
  // The count stops the walk: "a\n" has one line, so the end of the text adds no empty name after
  // it.
  for (size_t position = 0; position <= textSize && *nameCount < lineCount; ++position) {
    if (position < textSize && text[position] != '\n') continue;
    size_t lineEnd = position;
    if (lineEnd > lineStart && text[lineEnd - 1] == '\r') --lineEnd;
    (*names)[(*nameCount)++] = {text + lineStart, lineEnd - lineStart};
    lineStart = position + 1;
  }
  return kListRead;
}
