// The order list, both ways: written by the extractor as each member's name and CR LF, in archive order;
// split again by the packer, which also takes the line ends and byte-order mark an editor may leave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "format.h"

// The order list that every output folder gets.
const char kOrderListName[] = "00_OrderList.txt";
const size_t kOrderListNameLength = sizeof kOrderListName - 1;
// The extractor's record of what it wrote in a folder, hidden by its leading dot.
const char kRecordName[] = ".one_extract-record";
const size_t kRecordNameLength = sizeof kRecordName - 1;

// The list's text as it is gathered; `lines` is null when its memory could not be had.
struct OrderListText {
  char* lines;
  size_t filled;
  size_t capacity;
};

// The bytes the list of the image's first `listedEntries` entries takes: every name and its CR LF.
size_t OrderListSize(const char* image, int32_t imageSize, uint32_t listedEntries);

// Adds the name and CR LF, when they fit what is left of the text's capacity.
void AppendOrderListLine(OrderListText& list, const char* name, size_t nameLength);

// Whether the text starts with a UTF-8 byte-order mark, as an editor may write one.
bool StartsWithUtf8ByteOrderMark(const char* text, size_t textSize);

enum ListResult { kListRead, kListNotPlainText, kListNoMemory };

// Splits the list's text into its lines, in order: CR LF, a lone LF and a missing last line end all end a
// line, and a leading UTF-8 byte-order mark is skipped. An empty line is an entry with an empty name.
// Text with a UTF-16 byte-order mark or a 0 byte is not a plain list. `names` is allocated with malloc.
ListResult SplitOrderList(const char* text, size_t textSize, MemberName** names, size_t* nameCount);
