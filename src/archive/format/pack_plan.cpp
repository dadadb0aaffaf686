/*
 * Places an archive's members: it turns a layout rule into offsets, a file size and table entries,
 * and finds the rule an existing table follows. MemberStart and ArchiveEnd hold the arithmetic.
 * ArchiveSize and LayOutTable walk the entries alike, passing each member's end to the next
 * MemberStart, so the offsets written are the ones measured. ArchiveSize has to succeed first,
 * because LayOutTable narrows to 32 bits without checking. LearnLayout works by trial, testing
 * candidate rules against the table.
 */
#include "pack_plan.h"

#include "folder_paths.h"
#include "member_names.h"

PackedNameVerdict JudgePackedName(NameVerdict nameVerdict, size_t nameLength, size_t folderLength) {
  if (nameVerdict != kNameSafe) return kPackedNameRefused;
  if (!FitsPathBuffer(folderLength, nameLength)) return kPackedNamePathTooLong;
  return nameLength > kNameFieldSize ? kPackedNameTooLong : kPackedNameTaken;
}

namespace {

const uint64_t kLargestArchive = INT32_MAX;
const int kAlignmentSteps = 13;  // the powers of two from 1 to kLargestAlignment

uint64_t TableEnd(uint64_t entryCount) { return kHeaderSize + entryCount * kEntrySize; }

uint64_t RoundUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The first multiple of `alignment` at or above `end`, or, `strictly`, above it.
uint64_t NextMultiple(uint64_t end, uint32_t alignment, bool strictly) {
  // With alignment 32, an end of 64 stays 64, or becomes 96 when `strictly`; an end of 65 gives 96
  // both ways.
  return strictly ? (end / alignment + 1) * alignment : RoundUp(end, alignment);
}

uint64_t OffsetIn(const char* table, uint32_t index) {
  return ReadUint32LittleEndian(table + static_cast<size_t>(index) * kEntrySize + kDataOffsetOffset);
}
uint64_t EndIn(const char* table, uint32_t index) {
  // Two 32-bit fields summed in 64 bits, so large values cannot wrap round to a small end.
  return OffsetIn(table, index) +
         ReadUint32LittleEndian(table + static_cast<size_t>(index) * kEntrySize + kDataSizeOffset);
}

// An earlier archive's table, and which later-member rules it fits, each found once (0 unknown, 1, 2).
struct LearnedTable {
  const char* table;
  uint32_t entryCount;
  uint64_t fileSize;
  // Indexed by alignment step and gapAlways. The answer depends on neither the first alignment nor
  // the padding, so LearnLayout's other loops reuse it instead of scanning the table again.
  unsigned char laterFits[kAlignmentSteps][2];
};

// Whether every member after the first starts where `alignment` and the gap put it.
bool LaterMembersFit(LearnedTable& learned, int alignmentStep, bool gapAlways) {
  unsigned char& known = learned.laterFits[alignmentStep][gapAlways];
  if (known == 0) {
    known = 1;
    for (uint32_t index = 1; index < learned.entryCount && known == 1; ++index) {
      uint64_t start = NextMultiple(EndIn(learned.table, index - 1), 1u << alignmentStep, gapAlways);
      if (OffsetIn(learned.table, index) != start) known = 2;
    }
  }
  return known == 1;
}

// Whether `layout` places every member and ends the file as the table does; its first gap is the one the
// first member's offset gives, where `learnsFirstGap`.
bool Fits(LearnedTable& learned, int alignmentStep, bool learnsFirstGap, ArchiveLayout& layout) {
  uint32_t count = learned.entryCount;
  if (count > 0) {
    uint64_t rounded = RoundUp(TableEnd(count), layout.firstAlignment);
    uint64_t first = OffsetIn(learned.table, 0);
    // The order matters: the unsigned subtraction would wrap if `first` were smaller. With
    // `rounded` 128 and alignment 32, an offset of 192 gives a gap of 64, while 200 fits no whole
    // gap.
    if (first < rounded || (first - rounded) % layout.firstAlignment != 0) return false;
    if (learnsFirstGap) layout.firstGap = first - rounded;
    if (first != rounded + layout.firstGap || !LaterMembersFit(learned, alignmentStep, layout.gapAlways)) return false;
  }
  uint64_t emptyEnd = RoundUp(TableEnd(0), layout.firstAlignment);  // an empty archive's gap is all its padding
  if (count == 0 && learnsFirstGap && layout.paddedEnd && learned.fileSize >= emptyEnd) {
    // Rounded down to whole alignments: 68 bytes past `emptyEnd` at alignment 32 give a gap of 64,
    // and the length test below then rejects the layout for the 4 left over.
    layout.firstGap = (learned.fileSize - emptyEnd) / layout.firstAlignment * layout.firstAlignment;
  }
  return ArchiveEnd(layout, count, count > 0 ? EndIn(learned.table, count - 1) : 0) == learned.fileSize;
}

}  // namespace

ArchiveLayout GamesLayout() { return {32, 0, 32, true, true}; }

uint64_t MemberStart(const ArchiveLayout& layout, uint64_t entryCount, uint64_t index, uint64_t previousEnd) {
  if (index == 0) return RoundUp(TableEnd(entryCount), layout.firstAlignment) + layout.firstGap;
  return NextMultiple(previousEnd, layout.alignment, layout.gapAlways);
}

uint64_t ArchiveEnd(const ArchiveLayout& layout, uint64_t entryCount, uint64_t lastEnd) {
  if (entryCount == 0) return layout.paddedEnd ? MemberStart(layout, 0, 0, 0) : TableEnd(0);
  if (!layout.paddedEnd) return lastEnd;
  return NextMultiple(lastEnd, entryCount == 1 ? layout.firstAlignment : layout.alignment, layout.gapAlways);
}

ArchiveLayout LearnLayout(const char* table, uint32_t entryCount, uint64_t fileSize) {
  ArchiveLayout games = GamesLayout();
  if (fileSize > kLargestArchive) return games;
  LearnedTable learned = {table, entryCount, fileSize, {}};
  // Step 5 is 1 << 5, the games' alignment of 32. Their first gap stays 0 and is not learned.
  if (Fits(learned, 5, false, games)) return games;
  // Downwards, because alignment 1 with a learned gap accepts whatever first offset lies at or
  // past the table's end and would hide a coarser rule.
  for (int firstStep = kAlignmentSteps - 1; firstStep >= 0; --firstStep) {
    for (int step = kAlignmentSteps - 1; step >= 0; --step) {
      if (entryCount <= 1 && step != firstStep) continue;  // no later member shows its alignment
      for (int gapAlways = 1; gapAlways >= 0; --gapAlways) {
        for (int padded = 1; padded >= 0; --padded) {
          // Nor, in an archive of no members, a first one: only its length, padded or not, may tell.
          if (entryCount == 0 && (padded == 1 ? fileSize <= TableEnd(0) : firstStep != 0)) continue;
          ArchiveLayout layout = {1u << firstStep, 0, 1u << step, gapAlways == 1, padded == 1};
          if (Fits(learned, step, true, layout)) return layout;
        }
      }
    }
  }
  return GamesLayout();
}

int ArchiveSize(const PlannedEntry* entries, size_t entryCount, const ArchiveLayout& layout, uint64_t* archiveSize) {
  // Bounds the count by division, before TableEnd multiplies it.
  if (entryCount > (kLargestArchive - kHeaderSize) / kEntrySize) return 1;
  uint64_t end = 0;
  for (size_t index = 0; index < entryCount; ++index) {
    uint64_t start = MemberStart(layout, entryCount, index, end);
    // Subtracting from the limit, once `start` is known to be within it, keeps a huge dataSize
    // from wrapping the sum.
    if (start > kLargestArchive || entries[index].dataSize > kLargestArchive - start) return 1;
    end = start + entries[index].dataSize;
  }
  uint64_t size = ArchiveEnd(layout, entryCount, end);
  // Padding alone can pass the limit: a last end of 2147483647 padded to 32 gives 2147483648.
  if (size > kLargestArchive) return 1;
  *archiveSize = size;
  return 0;
}

int LayOutTable(const PlannedEntry* entries, size_t entryCount, const ArchiveLayout& layout, char* piece,
                size_t pieceEntries, int (*write)(void* context, const char* bytes, size_t byteCount), void* context) {
  // Carried across pieces, so a piece's first member still follows the last one of the piece
  // before.
  uint64_t end = 0;
  for (size_t first = 0; first < entryCount; first += pieceEntries) {
    // Ten entries in pieces of 4 go out as 4, 4 and 2. `pieceEntries` must not be 0, or `first`
    // would never advance.
    size_t count = entryCount - first < pieceEntries ? entryCount - first : pieceEntries;
    for (size_t index = 0; index < count; ++index) {
      const PlannedEntry& entry = entries[first + index];
      uint64_t dataOffset = MemberStart(layout, entryCount, first + index, end);
      LayOutEntry(entry.name.name, entry.name.nameLength, static_cast<uint32_t>(dataOffset),
                  static_cast<uint32_t>(entry.dataSize), piece + index * kEntrySize);
      end = dataOffset + entry.dataSize;
    }
    // The next round overwrites `piece`, so `write` must be done with the bytes when it returns.
    if (write(context, piece, count * kEntrySize) != 0) return 1;
  }
  return 0;
}
