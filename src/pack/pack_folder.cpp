// One extracted folder back into an archive beside it: the order list read, every listed file checked and
// measured, then the archive written as a temporary file and put in place once complete.
#include "pack_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "pack_earlier.h"
#include "pack_plan.h"
#include "pack_report.h"
#include "platform_files.h"

namespace {

// A member is read and written in pieces of at most this much, as the raw limit copies: the fastest
// piece bench/piece_sweep.sh found (a piece that stays in the cache; larger ones, the whole member and
// copy_file_range were slower), and no more memory than this for the largest member.
const uint64_t kLargestCopyPiece = 1u << 20;
// The table goes in one write, as the raw limit writes it; in pieces only past a million entries (64 MiB).
const size_t kTableLargestPieceEntries = 1u << 20;

// Where a line's bytes come from other than its file, and what is said where they cannot be had.
struct LineSource {
  uint64_t takenOffset;  // where they lie in the earlier archive; kFromTheFolder for a file's (or none)
  uint32_t occurrence;   // how many lines above it name the same
  bool needsEarlier;     // the folder cannot give it: its file is missing, or the packer refuses its name
  bool prefersEarlier;   // a line of a name listed again below it, which takes the earlier entry of its turn
  PackOutcome unfound;   // for a line that needs it: the error where the earlier archive has none
  ReadReason unfoundReason;
};
const uint64_t kFromTheFolder = UINT64_MAX;

// The folder, and its path's length for the path buffer's rule.
struct PackPlace {
  InputFolder* folder;
  size_t pathLength;
};

// The list as read, and an entry planned for each of its lines. The entries and all they point to but
// the list's text lie in one block.
struct PackPlan {
  char* listText;
  size_t listSize;
  bool listIsUtf8;  // it starts with a UTF-8 byte-order mark
  FileIdentity listIdentity;
  FileStamp listStamp;  // for --add-new: the list as it was read, to tell whether it changed before it is replaced
  char* block;
  PlannedEntry* entries;  // one per line, in the list's order
  size_t entryCount;
  FileIdentity* readFiles;  // every file the pack read, the list itself first
  size_t readCount;
  FileIdentity* measuredFiles;  // per line, the identity of the file it was measured at
  char* convertedNames;         // kNameFieldSize bytes per line: a name found as UTF-8, in the code page's bytes
  char* fileNames;              // the found files' names, one after another
  size_t fileNamesFilled;
  size_t fileNamesCapacity;
  LineSource* sources;  // per line
  bool anyFromEarlier;  // some line needs or prefers the earlier archive
  bool foldsCase;       // names that differ in letter case alone open one file in the folder
};

PackReport Report(PackOutcome outcome) {
  PackReport report = {};
  report.outcome = outcome;
  return report;
}

PackReport ReportNaming(PackOutcome outcome, const MemberName& listed) {
  PackReport report = Report(outcome);
  report.name = listed.name;
  report.nameLength = listed.nameLength;
  return report;
}

// A listed file that could not be read, and why: missing, or a reason of the read.
PackReport ReportUnread(InputResult found, const MemberName& listed) {
  if (found == kInputMissing) return ReportNaming(kNotInFolder, listed);
  PackReport report = ReportNaming(kCouldNotRead, listed);
  report.readReason = found == kInputNoPermission  ? kReadNoPermission
                      : found == kInputThroughLink ? kReadThroughLink
                      : found == kInputIsFolder    ? kReadFolderAtName
                                                   : kReadFailed;
  return report;
}

PackReport ReportPathTooLong(const MemberName& listed) {
  PackReport report = ReportNaming(kCouldNotRead, listed);
  report.readReason = kReadPathTooLong;
  return report;
}

// Room for every line's entry, the identities of every file read, the converted names, and the file names:
// a line's file name is its own bytes, or their UTF-8 form, at most three bytes for each.
int AllocatePlan(PackPlan& plan, size_t lineCount, size_t listSize) {
  uint64_t count = lineCount > 0 ? lineCount : 1;
  uint64_t entriesBytes = count * sizeof(PlannedEntry);
  uint64_t identitiesBytes = (2 * count + 1) * sizeof(FileIdentity);
  uint64_t convertedBytes = count * kNameFieldSize;
  uint64_t fileNamesBytes = 3 * static_cast<uint64_t>(listSize) + count;
  uint64_t sourcesBytes = count * sizeof(LineSource);
  uint64_t blockSize = entriesBytes + sourcesBytes + identitiesBytes + convertedBytes + fileNamesBytes;
  if (listSize > UINT32_MAX || blockSize > SIZE_MAX) return 1;
  plan.block = static_cast<char*>(malloc(static_cast<size_t>(blockSize)));
  if (plan.block == nullptr) return 1;
  plan.entries = reinterpret_cast<PlannedEntry*>(plan.block);
  plan.sources = reinterpret_cast<LineSource*>(plan.block + entriesBytes);
  plan.readFiles = reinterpret_cast<FileIdentity*>(plan.block + entriesBytes + sourcesBytes);
  plan.measuredFiles = plan.readFiles + count + 1;
  plan.convertedNames = plan.block + entriesBytes + sourcesBytes + identitiesBytes;
  plan.fileNames = plan.convertedNames + convertedBytes;
  plan.fileNamesCapacity = static_cast<size_t>(fileNamesBytes);
  plan.entryCount = lineCount;
  return 0;
}

void ReleasePlan(PackPlan& plan) {
  free(plan.block);
  free(plan.listText);
}

PackReport PlanLines(PackPlan& plan, size_t listSize) {
  MemberName* lines = nullptr;
  size_t lineCount = 0;
  ListResult split = SplitOrderList(plan.listText, listSize, &lines, &lineCount);
  if (split == kListNotPlainText) return Report(kNotAPlainList);
  if (split != kListRead || AllocatePlan(plan, lineCount, listSize) != 0) {
    free(lines);
    return Report(kPackOutOfMemory);
  }
  for (size_t index = 0; index < lineCount; ++index) plan.entries[index] = {lines[index], lines[index], nullptr, 0};
  free(lines);
  plan.readFiles[plan.readCount++] = plan.listIdentity;
  return Report(kPacked);
}

// Reads the list whole; with `stamped`, also notes what it was when read.
PackReport ReadOrderList(const PackPlace& place, PackPlan& plan, bool stamped) {
  InputFile* file = nullptr;
  uint64_t listSize = 0;
  const MemberName listName = {kOrderListName, kOrderListNameLength};
  InputResult opened = OpenInputFile(place.folder, kOrderListName, &file, &listSize);
  if (opened == kInputMissing) return Report(kNoOrderList);
  if (opened != kInputOpened) return ReportUnread(opened, listName);
  plan.listIdentity = InputFileIdentity(file);
  if (stamped && StampInputFile(file, &plan.listStamp) != 0) {
    CloseInputFile(file);
    return ReportUnread(kInputUnreadable, listName);
  }
  plan.listText = listSize < SIZE_MAX ? static_cast<char*>(malloc(static_cast<size_t>(listSize) + 1)) : nullptr;
  int readFailed = plan.listText == nullptr || ReadInputFile(file, plan.listText, listSize, true) != 0;
  CloseInputFile(file);
  if (plan.listText == nullptr) return Report(kPackOutOfMemory);
  if (readFailed) return ReportUnread(kInputUnreadable, listName);
  plan.listSize = static_cast<size_t>(listSize);
  plan.listIsUtf8 = StartsWithUtf8ByteOrderMark(plan.listText, static_cast<size_t>(listSize));
  return PlanLines(plan, static_cast<size_t>(listSize));
}

enum LineResult {
  kLineFound,
  kLineNotFound,    // this reading finds no file; another may
  kLineNotThisWay,  // the line cannot be read so: not valid UTF-8, or not in the code page
  kLineRefused,     // refused whichever way it is read
};

// What one reading of a line came to, and what the pack reports if it stands.
struct LineOutcome {
  LineResult result;
  PackReport report;
};

// The line's file name by one reading of it, into `fileName` (`capacity` bytes): read as a member name, or
// as UTF-8 text.
int LineFileName(const MemberName& listed, bool asUtf8, char* fileName, size_t capacity) {
  if (capacity > kPathBufferSize) capacity = kPathBufferSize;  // no file call takes a longer one
  if (!asUtf8) return MemberNameToFileName(listed.name, listed.nameLength, fileName, capacity);
  if (listed.nameLength >= capacity || !IsUtf8(listed.name, listed.nameLength)) return 1;
  memcpy(fileName, listed.name, listed.nameLength);
  fileName[listed.nameLength] = 0;
  return 0;
}

// Finds the line's file by one reading of it, judged as the extractor judges names, and plans its entry.
// A name read as UTF-8 is held in the archive in the code page, as the extractor will read it; the rules
// judge that. Where its file is missing, that is said first, as another reading may find one.
LineOutcome FindLineFile(const PackPlace& place, PackPlan& plan, size_t index, bool asUtf8, bool windowsNames) {
  PlannedEntry& entry = plan.entries[index];
  const MemberName& listed = entry.listed;
  if (!asUtf8 && listed.nameLength > kNameFieldSize) return {kLineNotFound, ReportNaming(kNameTooLong, listed)};
  char* fileName = plan.fileNames + plan.fileNamesFilled;
  if (LineFileName(listed, asUtf8, fileName, plan.fileNamesCapacity - plan.fileNamesFilled) != 0) {
    return {kLineNotThisWay, Report(kPacked)};
  }
  MemberName inArchive = listed;
  char converted[kPathBufferSize];
  bool convertible = !asUtf8 || FileNameToMemberName(fileName, converted, sizeof converted, &inArchive.nameLength) == 0;
  if (!convertible) inArchive.nameLength = listed.nameLength;
  PackedNameVerdict verdict = JudgePackedName(inArchive.nameLength, fileName, place.pathLength, windowsNames);
  if (verdict == kPackedNameRefused) return {kLineRefused, ReportNaming(kMayNotBePacked, listed)};
  if (verdict == kPackedNamePathTooLong) return {kLineRefused, ReportPathTooLong(listed)};
  InputResult found = MeasureInputFile(place.folder, fileName, &entry.dataSize, &plan.measuredFiles[index]);
  if (found == kInputThroughLink) return {kLineRefused, ReportUnread(found, listed)};
  if (found != kInputOpened) return {kLineNotFound, ReportUnread(found, listed)};
  if (!convertible) return {kLineRefused, ReportNaming(kMayNotBePacked, listed)};
  if (verdict == kPackedNameTooLong) return {kLineRefused, ReportNaming(kNameTooLong, listed)};
  if (asUtf8) {
    char* field = plan.convertedNames + index * kNameFieldSize;
    memcpy(field, converted, inArchive.nameLength);
    inArchive.name = field;
  }
  entry.name = inArchive;
  entry.fileName = fileName;
  plan.fileNamesFilled += strlen(fileName) + 1;
  return {kLineFound, Report(kPacked)};
}

// One line's file, found and measured without opening it: by the line read as a member name, and where
// that finds none, as UTF-8 text, which is what an editor may have saved (after a UTF-8 byte-order
// mark, UTF-8 first). Where neither finds it, the first reading says why.
PackReport MeasureMember(const PackPlace& place, PackPlan& plan, size_t index, bool windowsNames) {
  const MemberName& listed = plan.entries[index].listed;
  if (listed.nameLength == 0) return Report(kPacked);        // an entry with an empty name and no data
  PackReport first = ReportNaming(kMayNotBePacked, listed);  // for a line neither way can read
  bool firstSet = false;
  // ASCII reads the same both ways: a line of it is looked for once.
  bool ascii = std::all_of(listed.name, listed.name + listed.nameLength,
                           [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  for (int reading = 0; reading < (ascii ? 1 : 2); ++reading) {
    bool asUtf8 = (reading == 0) == plan.listIsUtf8;
    LineOutcome outcome = FindLineFile(place, plan, index, asUtf8, windowsNames);
    if (outcome.result == kLineFound || outcome.result == kLineRefused) return outcome.report;
    if (outcome.result == kLineNotFound && !firstSet) {
      first = outcome.report;
      firstSet = true;
    }
  }
  return first;
}

// Whether the archive the pack replaces may give a line the folder cannot: its file is missing, or the
// packer refuses its name (never looked for in the folder then), which the extractor did not write.
bool EarlierMayGive(const PackReport& measured) {
  return measured.outcome == kNotInFolder || measured.outcome == kMayNotBePacked ||
         (measured.outcome == kCouldNotRead && measured.readReason == kReadPathTooLong);
}

// The lines' positions sorted by their names' keys, one file's lines side by side in list order; yields
// how many (a line too long for an entry has no key).
size_t SortLinesByKey(PackPlan& plan, bool foldsCase, char* keys, size_t* order) {
  size_t grouped = 0;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    if (plan.entries[index].name.nameLength > kNameFieldSize) continue;
    NameKeyOf(plan.entries[index].name, keys + index * kNameKeySize, foldsCase);
    order[grouped++] = index;
  }
  std::sort(order, order + grouped, [keys](size_t left, size_t right) {
    int compared = CompareFileNames(keys + left * kNameKeySize, keys + right * kNameKeySize);
    return compared != 0 ? compared < 0 : left < right;
  });
  return grouped;
}

// Whether two lines side by side in the folded order are spelled apart by letter case alone.
bool AnyCaseTwins(const PackPlan& plan, const size_t* order, size_t grouped, const char* keys) {
  for (size_t position = 1; position < grouped; ++position) {
    size_t line = order[position];
    size_t above = order[position - 1];
    if (CompareFileNames(keys + line * kNameKeySize, keys + above * kNameKeySize) != 0) continue;
    char lineKey[kNameKeySize];
    char aboveKey[kNameKeySize];
    NameKeyOf(plan.entries[line].name, lineKey, false);
    NameKeyOf(plan.entries[above].name, aboveKey, false);
    if (CompareFileNames(lineKey, aboveKey) != 0) return true;
  }
  return false;
}

// Each line's turn among the lines that name one file (as the system takes names: letter case aside on
// Windows and on volumes that fold it, "./a" for "a"); every line of such a name but its last takes the
// earlier entry of its turn where there is one (the extractor kept the later member's bytes in the file),
// and so does every empty line (the extractor wrote no file for it). A line too long for an entry has no
// turn. The volume is asked only where two lines differ in letter case alone.
int MarkNamesListedAgain(const PackPlace& place, PackPlan& plan) {
  size_t slots = plan.entryCount > 0 ? plan.entryCount : 1;
  size_t* order = static_cast<size_t*>(malloc(slots * sizeof(size_t)));
  char* keys = static_cast<char*>(malloc(slots * kNameKeySize));
  if (order == nullptr || keys == nullptr) {
    free(order);
    free(keys);
    return 1;
  }
  // Without two such lines, the folded keys group the lines as the plain ones do; the earlier archive's
  // entries are then sought by the plain ones, as the folder spells its files.
  size_t grouped = SortLinesByKey(plan, true, keys, order);
  bool caseTwins = AnyCaseTwins(plan, order, grouped, keys);
  plan.foldsCase = caseTwins && FoldsLetterCase(place.folder, kOrderListName);
  if (caseTwins && !plan.foldsCase) grouped = SortLinesByKey(plan, false, keys, order);
  auto keyOf = [keys](size_t line) { return keys + line * kNameKeySize; };
  for (size_t position = 0; position < grouped; ++position) {
    LineSource& source = plan.sources[order[position]];
    bool sameAsAbove = position > 0 && CompareFileNames(keyOf(order[position]), keyOf(order[position - 1])) == 0;
    source.occurrence = sameAsAbove ? plan.sources[order[position - 1]].occurrence + 1 : 0;
    bool sameBelow =
        position + 1 < grouped && CompareFileNames(keyOf(order[position]), keyOf(order[position + 1])) == 0;
    source.prefersEarlier = sameBelow || plan.entries[order[position]].name.nameLength == 0;
    plan.anyFromEarlier = plan.anyFromEarlier || source.prefersEarlier;
  }
  free(order);
  free(keys);
  return 0;
}

// Every line's file, found and measured; a line the folder cannot give is marked for the earlier archive.
PackReport MeasureMembers(const PackPlace& place, PackPlan& plan) {
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.entryCount; ++index) {
    PackReport measured = MeasureMember(place, plan, index, windowsNames);
    LineSource& source = plan.sources[index];
    source = {kFromTheFolder, 0, false, false, kPacked, kReadFailed};
    if (measured.outcome == kPacked) continue;
    if (!EarlierMayGive(measured)) return measured;
    source.needsEarlier = true;
    source.unfound = measured.outcome;
    source.unfoundReason = measured.readReason;
    plan.anyFromEarlier = true;
  }
  return MarkNamesListedAgain(place, plan) == 0 ? Report(kPacked) : Report(kPackOutOfMemory);
}

int WriteToArchive(void* archive, const char* bytes, size_t byteCount) {
  return WriteOutputFile(static_cast<OutputFile*>(archive), bytes, byteCount);
}

PackOutcome WriteTable(OutputFile* archive, const PackPlan& plan) {
  size_t pieceEntries = plan.entryCount < kTableLargestPieceEntries ? plan.entryCount : kTableLargestPieceEntries;
  if (pieceEntries == 0) pieceEntries = 1;
  char* piece = static_cast<char*>(malloc(pieceEntries * kEntrySize));
  if (piece == nullptr) return kPackOutOfMemory;
  int failed = LayOutTable(plan.entries, plan.entryCount, piece, pieceEntries, WriteToArchive, archive);
  free(piece);
  return failed == 0 ? kPacked : kCouldNotWriteArchive;
}

// A member's bytes taken from the earlier archive, in pieces.
PackOutcome CopyTakenMember(EarlierArchive& earlier, uint64_t dataOffset, uint64_t dataSize, char* buffer,
                            uint64_t pieceSize, OutputFile* archive) {
  for (uint64_t done = 0; done < dataSize;) {
    uint64_t piece = dataSize - done < pieceSize ? dataSize - done : pieceSize;
    if (ReadEarlierBytes(earlier, dataOffset + done, buffer, static_cast<size_t>(piece)) != 0) {
      return kCouldNotReadEarlier;
    }
    if (WriteOutputFile(archive, buffer, piece) != 0) return kCouldNotWriteArchive;
    done += piece;
  }
  return kPacked;
}

// Each member's bytes: taken from the earlier archive, or read again and copied whole, with no second measure: the last
// read asks for one byte more, so a file that changed size since it was measured fails. `found` says why a file could
// not be opened again. `buffer` holds `pieceSize` bytes and one more.
PackOutcome CopyMember(const PackPlace& place, PackPlan& plan, size_t index, char* buffer, uint64_t pieceSize,
                       OutputFile* archive, EarlierArchive& earlier, InputResult* found) {
  const PlannedEntry& entry = plan.entries[index];
  uint64_t takenOffset = plan.sources[index].takenOffset;
  if (takenOffset != kFromTheFolder)
    return CopyTakenMember(earlier, takenOffset, entry.dataSize, buffer, pieceSize, archive);
  if (entry.fileName == nullptr) return kPacked;  // an empty name
  InputFile* file = nullptr;
  *found = OpenMeasuredFile(place.folder, entry.fileName, &file);
  if (*found != kInputOpened) return kCouldNotRead;
  *found = kInputUnreadable;  // from here on, a failure is the read's
  plan.readFiles[plan.readCount++] = plan.measuredFiles[index];
  PackOutcome result = kPacked;
  uint64_t left = entry.dataSize;
  do {
    uint64_t piece = left < pieceSize ? left : pieceSize;
    if (ReadInputFile(file, buffer, piece, piece == left) != 0) result = kCouldNotRead;
    if (result == kPacked && piece > 0 && WriteOutputFile(archive, buffer, piece) != 0) result = kCouldNotWriteArchive;
    left -= piece;
  } while (left > 0 && result == kPacked);
  CloseInputFile(file);
  return result;
}

// Header, table and data into the new archive; says what failed.
PackReport WriteArchiveContents(const PackPlace& place, PackPlan& plan, OutputFile* archive, EarlierArchive& earlier) {
  char header[kHeaderSize];
  LayOutHeader(static_cast<uint32_t>(plan.entryCount), header);
  if (WriteOutputFile(archive, header, sizeof header) != 0) return Report(kCouldNotWriteArchive);
  PackOutcome written = WriteTable(archive, plan);
  if (written != kPacked) return Report(written);
  uint64_t pieceSize = 64 << 10;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    if (plan.entries[index].dataSize > pieceSize) pieceSize = plan.entries[index].dataSize;
  }
  if (pieceSize > kLargestCopyPiece) pieceSize = kLargestCopyPiece;
  char* buffer = static_cast<char*>(malloc(static_cast<size_t>(pieceSize) + 1));
  if (buffer == nullptr) return Report(kPackOutOfMemory);
  for (size_t index = 0; index < plan.entryCount; ++index) {
    InputResult found = kInputOpened;
    written = CopyMember(place, plan, index, buffer, pieceSize, archive, earlier, &found);
    if (written == kPacked) continue;
    free(buffer);
    if (written == kCouldNotReadEarlier) {
      PackReport unread = Report(written);
      unread.earlierReason = kEarlierArchiveUnreadable;
      return unread;
    }
    return written == kCouldNotRead ? ReportUnread(found, plan.entries[index].listed) : Report(written);
  }
  free(buffer);
  return Report(kPacked);
}

// The first folder on the way to the line's file that does not exist, into `missing`; false where every
// folder on its way stands (the file alone is missing).
bool FirstMissingFolder(const PackPlace& place, const MemberName& listed, char* missing, size_t capacity) {
  char fileName[kPathBufferSize];
  if (MemberNameToFileName(listed.name, listed.nameLength, fileName, sizeof fileName) != 0) return false;
  bool windowsNames = UsesWindowsNames();
  for (size_t end = 0; fileName[end] != 0; ++end) {
    if (!IsSeparator(fileName[end], windowsNames) || end == 0 || end >= capacity) continue;
    memcpy(missing, fileName, end);
    missing[end] = 0;
    uint64_t size = 0;
    FileIdentity identity = {};
    InputResult found = MeasureInputFile(place.folder, missing, &size, &identity);
    if (found == kInputMissing) return true;
    if (found != kInputIsFolder) return false;
  }
  return false;
}

// A line the folder cannot give, nor the earlier archive: what it says, and why.
PackReport ReportUnfound(const PackPlace& place, const PackPlan& plan, size_t index) {
  const LineSource& source = plan.sources[index];
  PackReport report = ReportNaming(source.unfound, plan.entries[index].listed);
  report.readReason = source.unfoundReason;
  if (source.unfound != kNotInFolder) return report;
  bool folderMissing =
      FirstMissingFolder(place, plan.entries[index].listed, report.missingFolder, sizeof report.missingFolder);
  report.notInFolder = folderMissing ? kItsFolderMissing : kNorInEarlierArchive;
  return report;
}

void NoteTaken(PackReport& taken, const MemberName& listed) {
  if (taken.takenCount < kMostNamedLines) taken.takenNames[taken.takenCount] = listed;
  ++taken.takenCount;
}

// The lines the folder cannot give, and those of a name listed again below them, from the earlier archive
// (the k-th line of a name takes its k-th entry). Where it cannot be read, the lines it was to give are
// named above the error; where it lacks one that the folder lacks too, that line is the error.
PackReport TakeFromEarlier(const PackPlace& place, PackPlan& plan, const char* archivePath, EarlierArchive& earlier,
                           PackReport& taken) {
  EarlierRead read = OpenEarlierArchive(archivePath, plan.foldsCase, earlier);
  if (read != kEarlierRead && read != kEarlierMissing) {
    for (size_t index = 0; index < plan.entryCount; ++index) {
      if (plan.sources[index].needsEarlier) NoteTaken(taken, plan.entries[index].listed);
    }
    PackReport unread = Report(taken.takenCount > 0 ? kCouldNotReadEarlier : kPacked);
    unread.earlierReason = read == kEarlierDamaged ? kEarlierArchiveDamaged : kEarlierArchiveUnreadable;
    return unread;
  }
  for (size_t index = 0; index < plan.entryCount; ++index) {
    LineSource& source = plan.sources[index];
    PlannedEntry& entry = plan.entries[index];
    uint64_t dataOffset = 0;
    char key[kNameKeySize];
    bool sought = (source.needsEarlier || source.prefersEarlier) && read == kEarlierRead &&
                  entry.name.nameLength <= kNameFieldSize;
    if (sought) NameKeyOf(entry.name, key, plan.foldsCase);
    bool found = sought && FindEarlierEntry(earlier, key, source.occurrence, &dataOffset, &entry.dataSize);
    if (!found && source.needsEarlier) return ReportUnfound(place, plan, index);
    if (!found || (entry.listed.nameLength == 0 && entry.dataSize == 0)) continue;  // nothing it lacks
    source.takenOffset = dataOffset;
    entry.fileName = nullptr;  // nothing of the folder is read for it
    ++taken.fromEarlierCount;
    if (source.needsEarlier) NoteTaken(taken, entry.listed);
  }
  return Report(kPacked);
}

// What the earlier archive gave, onto the report of the pack.
void CarryTaken(const PackReport& taken, const char* archivePath, PackReport& report) {
  memcpy(report.takenNames, taken.takenNames, sizeof report.takenNames);
  report.takenCount = taken.takenCount;
  report.fromEarlierCount = taken.fromEarlierCount;
  report.earlierName = BaseName(archivePath, UsesWindowsNames());
}

// Everything the new archive holds, read from the folder and the earlier archive, into it.
PackReport FillArchive(const PackPlace& place, PackPlan& plan, const char* archivePath, OutputFile* archive) {
  EarlierArchive earlier = {};
  PackReport taken = Report(kPacked);
  PackReport report = plan.anyFromEarlier ? TakeFromEarlier(place, plan, archivePath, earlier, taken) : taken;
  uint64_t archiveSize = 0;
  if (report.outcome == kPacked && ArchiveSize(plan.entries, plan.entryCount, &archiveSize) != 0) {
    report = Report(kArchiveTooBig);
  }
  if (report.outcome == kPacked) report = WriteArchiveContents(place, plan, archive, earlier);
  CloseEarlierArchive(earlier);  // before the new archive takes its name
  CarryTaken(taken, archivePath, report);
  return report;
}

PackReport WriteArchive(const PackPlace& place, PackPlan& plan, const char* archivePath) {
  OutputFile* archive = nullptr;
  OutputResult created = CreateArchiveFile(archivePath, &archive);
  if (created != kOutputDone)
    return Report(created == kOutputOtherUsersFile ? kOtherUsersArchive : kCouldNotWriteArchive);
  AccessKept archiveAccess = OutputFileAccessKept(archive);
  PackReport report = FillArchive(place, plan, archivePath, archive);
  report.archiveAccess = archiveAccess;
  if (report.outcome != kPacked) {
    AbandonOutputFile(archive);
    return report;
  }
  EarlierFile earlier = kNoEarlierFile;
  OutputResult cause = kOutputDone;
  FinishResult finished = FinishOutputFileKeepingEarlier(archive, HoldsWholeArchive, &earlier, &cause);
  report.earlier = earlier;
  report.archiveName = BaseName(archivePath, UsesWindowsNames());
  report.memberCount = plan.entryCount;
  // Whichever other step failed, the line is the same: the earlier archive, if any, stands at one of its
  // names.
  if (finished == kNotConfirmed) report.outcome = kArchiveNotConfirmed;
  if (finished == kEarlierNotKept && cause == kOutputPathTooLong) report.outcome = kBackupNameTooLong;
  if (finished == kEarlierNotKept && cause == kOutputOtherUsersFile) report.outcome = kOtherUsersArchive;
  if (finished != kFinished && finished != kNotConfirmed && report.outcome == kPacked) {
    report.outcome = kCouldNotWriteArchive;
  }
  return report;
}

int CompareIdentities(const void* left, const void* right) {
  const FileIdentity* first = static_cast<const FileIdentity*>(left);
  const FileIdentity* second = static_cast<const FileIdentity*>(right);
  if (first->volume != second->volume) return first->volume < second->volume ? -1 : 1;
  if (first->index != second->index) return first->index < second->index ? -1 : 1;
  return 0;
}

int CompareNames(const void* left, const void* right) {
  return strcmp(*static_cast<char* const*>(left), *static_cast<char* const*>(right));
}

// A file the pack read, and the line that named it.
struct ReadLine {
  FileIdentity identity;
  size_t entryIndex;
};

int CompareReadLines(const void* left, const void* right) {
  const ReadLine* first = static_cast<const ReadLine*>(left);
  const ReadLine* second = static_cast<const ReadLine*>(right);
  int byIdentity = CompareIdentities(&first->identity, &second->identity);
  if (byIdentity != 0) return byIdentity;
  return first->entryIndex < second->entryIndex ? -1 : first->entryIndex > second->entryIndex ? 1 : 0;
}

int CompareIndices(const void* left, const void* right) {
  size_t first = *static_cast<const size_t*>(left);
  size_t second = *static_cast<const size_t*>(right);
  return first < second ? -1 : first > second ? 1 : 0;
}

// After a pack, the lines that name a file an earlier line named too (as the format allows: both entries
// get its bytes), by the identities of the files read, for the report: the first line of each such set.
void FindFilesListedTwice(const PackPlan& plan, PackReport& report) {
  size_t capacity = plan.readCount > 0 ? plan.readCount : 1;
  ReadLine* lines = static_cast<ReadLine*>(malloc(capacity * sizeof(ReadLine)));
  size_t* firsts = static_cast<size_t*>(malloc(capacity * sizeof(size_t)));
  report.listedTwice = static_cast<MemberName*>(malloc(capacity * sizeof(MemberName)));
  size_t firstCount = 0;
  if (lines != nullptr && firsts != nullptr && report.listedTwice != nullptr) {  // a notice: as memory allows
    size_t lineCount = 0;
    for (size_t index = 0; index < plan.entryCount; ++index) {  // the files were read in the list's order
      if (plan.entries[index].fileName == nullptr) continue;
      lines[lineCount] = {plan.readFiles[lineCount + 1], index};
      ++lineCount;
    }
    qsort(lines, lineCount, sizeof(ReadLine), CompareReadLines);
    for (size_t index = 1; index < lineCount; ++index) {
      bool sameFile = CompareIdentities(&lines[index].identity, &lines[index - 1].identity) == 0;
      bool setStarts = index == 1 || CompareIdentities(&lines[index - 1].identity, &lines[index - 2].identity) != 0;
      if (sameFile && setStarts) firsts[firstCount++] = lines[index - 1].entryIndex;
    }
    qsort(firsts, firstCount, sizeof(size_t), CompareIndices);
    for (size_t index = 0; index < firstCount; ++index) report.listedTwice[index] = plan.entries[firsts[index]].listed;
  }
  report.listedTwiceCount = report.listedTwice != nullptr ? firstCount : 0;
  free(lines);
  free(firsts);
}

// The files below the folder that the pack did not read, as the walk finds them.
struct UnlistedFiles {
  const PackPlan* plan;
  char** names;
  size_t count;
  size_t capacity;
};

bool IsReadFile(void* context, FileIdentity identity) {
  const PackPlan& plan = *static_cast<UnlistedFiles*>(context)->plan;
  return bsearch(&identity, plan.readFiles, plan.readCount, sizeof(FileIdentity), CompareIdentities) != nullptr;
}

void NoteUnlistedFile(void* context, const char* name) {
  UnlistedFiles* unlisted = static_cast<UnlistedFiles*>(context);
  if (unlisted->count == unlisted->capacity) {
    size_t capacity = unlisted->capacity > 0 ? unlisted->capacity * 2 : 16;
    char** names = static_cast<char**>(realloc(unlisted->names, capacity * sizeof(char*)));
    if (names == nullptr) return;  // a notice: as far as memory allows
    unlisted->names = names;
    unlisted->capacity = capacity;
  }
  size_t length = strlen(name);
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) return;
  memcpy(copy, name, length + 1);
  unlisted->names[unlisted->count++] = copy;
}

// After a pack, the files the order list does not name, sorted by their bytes, for the notice.
void FindUnlistedFiles(const PackPlace& place, PackPlan& plan, PackReport& report) {
  qsort(plan.readFiles, plan.readCount, sizeof(FileIdentity), CompareIdentities);
  UnlistedFiles unlisted = {&plan, nullptr, 0, 0};
  WalkInputFolder(place.folder, {IsReadFile, NoteUnlistedFile, &unlisted});  // a folder it cannot read is left out
  if (unlisted.count > 0) qsort(unlisted.names, unlisted.count, sizeof(char*), CompareNames);
  report.unlistedNames = unlisted.names;
  report.unlistedCount = unlisted.count;
}

// The identities of the files the list names now, as far as each line finds one: a line that finds
// none names no file to leave out of what is added.
void NoteListedFiles(const PackPlace& place, PackPlan& plan) {
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.entryCount; ++index) {
    MeasureMember(place, plan, index, windowsNames);
    if (plan.entries[index].fileName != nullptr) plan.readFiles[plan.readCount++] = plan.measuredFiles[index];
  }
}

// Whether a file the walk found may go into the list, and its bytes there (the code page's on Windows).
bool JudgeAddedName(const char* fileName, size_t folderLength, char* memberName, size_t* memberLength,
                    NotAddedFile* judged) {
  if (strlen(fileName) >= kPathBufferSize) {  // deeper than any path the programs build
    judged->reason = kNotAddedTooLong;
    return false;
  }
  if (FileNameToMemberName(fileName, memberName, kPathBufferSize, memberLength) != 0) {
    judged->reason = kNotAddedCodePage;
    return false;
  }
  judged->verdict = JudgeMemberName(fileName, strlen(fileName), UsesWindowsNames());
  if (RefusedNameText(judged->verdict) != nullptr) {
    judged->reason = kNotAddedByNameRule;
    return false;
  }
  if (*memberLength > kNameFieldSize) {
    judged->reason = kNotAddedTooLong;
    return false;
  }
  if (!FitsPathBuffer(folderLength, *memberLength)) {
    judged->reason = kNotAddedPathTooLong;
    return false;
  }
  return true;
}

// The list's text with `names` added, one line each: after its own bytes, with a line end first where its
// last line has none.
char* ExtendedList(const PackPlan& plan, size_t listSize, char** names, size_t nameCount, const PackPlace& place,
                   AddedNames& added, size_t* extendedSize) {
  size_t capacity = listSize + 2 + nameCount * (kNameFieldSize + 2);
  char* text = static_cast<char*>(malloc(capacity));
  added.notAdded = static_cast<NotAddedFile*>(malloc((nameCount > 0 ? nameCount : 1) * sizeof(NotAddedFile)));
  if (text == nullptr || added.notAdded == nullptr) {
    free(text);
    return nullptr;
  }
  size_t filled = listSize;
  if (listSize > 0) memcpy(text, plan.listText, listSize);
  // A byte-order mark alone is an empty list; a last line that ends in a lone CR lacks only its LF.
  bool onlyByteOrderMark = plan.listIsUtf8 && listSize == 3;
  if (listSize > 0 && !onlyByteOrderMark && text[listSize - 1] != '\n') {
    bool endsInCr = text[listSize - 1] == '\r';
    memcpy(text + filled, endsInCr ? "\n" : "\r\n", endsInCr ? 1 : 2);
    filled += endsInCr ? 1 : 2;
  }
  for (size_t index = 0; index < nameCount; ++index) {
    char memberName[kPathBufferSize];
    size_t memberLength = 0;
    NotAddedFile judged = {names[index], kNotAddedCodePage, kNameSafe};
    if (!JudgeAddedName(names[index], place.pathLength, memberName, &memberLength, &judged)) {
      added.notAdded[added.notAddedCount++] = judged;
      names[index] = nullptr;  // the report owns it now
      continue;
    }
    memcpy(text + filled, memberName, memberLength);
    memcpy(text + filled + memberLength, "\r\n", 2);
    filled += memberLength + 2;
    ++added.addedCount;
  }
  *extendedSize = filled;
  return text;
}

// Whether the list stands now as it stood when it was read (`hadList`), or is still missing: an editor
// may have saved it meanwhile, and that save must not be lost.
bool ListUnchanged(const PackPlace& place, const PackPlan& plan, bool hadList) {
  FileStamp now = {};
  InputResult found = StampFileAt(place.folder, kOrderListName, &now);
  if (!hadList) return found == kInputMissing;
  const FileStamp& read = plan.listStamp;
  return found == kInputOpened && now.identity.volume == read.identity.volume &&
         now.identity.index == read.identity.index && now.size == read.size && now.modified == read.modified;
}

// Replaces the list the way the archive is replaced: a temporary file, with the list's mode, put in its
// place once complete and on the disk, unless the list changed since it was read.
PackOutcome WriteList(const PackPlace& place, const char* folderPath, const PackPlan& plan, bool hadList,
                      const char* text, size_t textSize) {
  char listPath[kPathBufferSize];
  memcpy(listPath, folderPath, place.pathLength);
  listPath[place.pathLength] = '/';
  memcpy(listPath + place.pathLength + 1, kOrderListName, kOrderListNameLength + 1);
  OutputFile* list = nullptr;
  if (CreateArchiveFile(listPath, &list) != kOutputDone) return kCouldNotWriteList;
  bool unchanged = true;
  if (WriteOutputFile(list, text, textSize) != 0 || !(unchanged = ListUnchanged(place, plan, hadList))) {
    AbandonOutputFile(list);
    return unchanged ? kCouldNotWriteList : kListChangedMeanwhile;
  }
  return FinishOutputFile(list, nullptr) == kFinished ? kPacked : kCouldNotWriteList;
}

// --add-new: every file below the folder that the list does not name, in the notice's order, added to its
// end, or a new list of them all where there is none. A file the packer would refuse is told, not added.
PackReport AddNewFiles(const PackPlace& place, const char* folderPath, AddedNames& added) {
  PackPlan plan = {};
  PackReport report = ReadOrderList(place, plan, true);
  // Only a list that is not there gets a new one: one that stands but cannot be read is an error.
  bool hadList = report.outcome != kNoOrderList;
  if (!hadList) {
    ReleasePlan(plan);
    plan = {};
    report = AllocatePlan(plan, 0, 0) == 0 ? Report(kPacked) : Report(kPackOutOfMemory);
  } else if (report.outcome == kPacked) {
    NoteListedFiles(place, plan);
  }
  PackReport unlisted = Report(kPacked);
  if (report.outcome == kPacked) FindUnlistedFiles(place, plan, unlisted);
  char* text = nullptr;
  size_t extendedSize = 0;
  if (report.outcome == kPacked) {
    text =
        ExtendedList(plan, plan.listSize, unlisted.unlistedNames, unlisted.unlistedCount, place, added, &extendedSize);
    if (text == nullptr) report = Report(kPackOutOfMemory);
  }
  bool changed = added.addedCount > 0 || !hadList;
  if (report.outcome == kPacked && changed)
    report = Report(WriteList(place, folderPath, plan, hadList, text, extendedSize));
  if (report.outcome != kPacked) added.addedCount = 0;
  free(text);
  for (size_t index = 0; index < unlisted.unlistedCount; ++index) free(unlisted.unlistedNames[index]);
  free(unlisted.unlistedNames);
  ReleasePlan(plan);
  return report;
}

PackReport PackOpenFolder(const PackPlace& place, PackPlan& plan, const char* archivePath) {
  PackReport report = ReadOrderList(place, plan, false);
  if (report.outcome == kPacked) report = MeasureMembers(place, plan);
  if (report.outcome == kPacked) report = WriteArchive(place, plan, archivePath);
  if (report.outcome == kPacked) FindFilesListedTwice(plan, report);
  if (report.outcome == kPacked) FindUnlistedFiles(place, plan, report);
  return report;
}

}  // namespace

int PackFolder(const char* givenPath, bool addNew) {
  size_t givenLength = TrimmedLength(givenPath, UsesWindowsNames());
  char folderPath[kPathBufferSize];
  char archivePath[kPathBufferSize];
  PackPlan plan = {};
  PackPlace place = {};
  PackReport report = Report(kPacked);
  FolderPathResult resolved = kFolderHasNoName;
  if (givenLength > 0 && FitsPathBuffer(givenLength, kOrderListNameLength)) {
    resolved = ResolveFolderPath(givenPath, folderPath, sizeof folderPath);
  } else if (givenLength > 0) {
    resolved = kFolderPathTooLong;
  }
  size_t folderLength = resolved == kFolderPathResolved ? strlen(folderPath) : 0;
  if (resolved == kFolderHasNoName) {
    report = Report(kNotAFolder);
  } else if (resolved == kFolderPathTooLong || !FitsPathBuffer(folderLength, kOrderListNameLength)) {
    report = Report(kPathTooLong);  // also leaves room for ".one"
  } else {
    memcpy(archivePath, folderPath, folderLength);  // beside the folder the path names
    memcpy(archivePath + folderLength, ".one", sizeof ".one");
    if (OpenInputFolder(folderPath, &place.folder) != 0) report = Report(kNotAFolder);
  }
  AddedNames added = {};
  if (place.folder != nullptr) {
    place.pathLength = folderLength;
    report = addNew ? AddNewFiles(place, folderPath, added) : Report(kPacked);
    if (report.outcome == kPacked) report = PackOpenFolder(place, plan, archivePath);
    CloseInputFolder(place.folder);
  }
  report.givenPath = givenPath;
  report.addedNew = addNew;
  report.added = added;
  PrintPackReport(report);  // before the plan goes: a name in the report points into the list
  for (size_t index = 0; index < added.notAddedCount; ++index) free(added.notAdded[index].name);
  free(added.notAdded);
  free(report.listedTwice);
  for (size_t index = 0; index < report.unlistedCount; ++index) free(report.unlistedNames[index]);
  free(report.unlistedNames);
  ReleasePlan(plan);
  return report.outcome == kPacked ? 0 : 1;
}
