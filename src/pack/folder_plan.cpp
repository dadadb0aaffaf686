#include "folder_plan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "name_keys.h"
#include "order_list.h"
#include "read_name.h"

PackStep NothingAmiss() { return Report(kPacked); }

PackStep Report(PackOutcome outcome) {
  PackStep report = {};
  report.outcome = outcome;
  return report;
}

PackStep ReportNaming(PackOutcome outcome, const MemberName& listed) {
  PackStep report = Report(outcome);
  report.name = listed.name;
  report.nameLength = listed.nameLength;
  return report;
}

namespace {

LineMeasure Unread(InputResult found) {
  if (found == kInputMissing) return {kNotInFolder, kReadFailed};
  return {kCouldNotRead, found == kInputNoPermission  ? kReadNoPermission
                         : found == kInputThroughLink ? kReadThroughLink
                         : found == kInputIsFolder    ? kReadFolderAtName
                                                      : kReadFailed};
}

LineMeasure Measured(PackOutcome outcome) { return {outcome, kReadFailed}; }

PackStep ReportMeasure(const LineMeasure& measured, const MemberName& listed) {
  PackStep report = ReportNaming(measured.outcome, listed);
  report.readReason = measured.readReason;
  return report;
}

}  // namespace

PackStep ReportUnread(InputResult found, const MemberName& listed) { return ReportMeasure(Unread(found), listed); }

int AllocatePlan(PackPlan& plan, size_t lineCount, size_t listSize) {
  uint64_t count = lineCount > 0 ? lineCount : 1;
  uint64_t entriesBytes = count * sizeof(PlannedEntry);
  uint64_t linesBytes = count * sizeof(PlannedLine);
  uint64_t fileNamesBytes = kUtf8BytesPerNameByte * static_cast<uint64_t>(listSize) + count;
  uint64_t blockSize = entriesBytes + linesBytes + fileNamesBytes;
  if (listSize > UINT32_MAX || blockSize > SIZE_MAX) return 1;
  plan.block = static_cast<char*>(malloc(static_cast<size_t>(blockSize)));
  if (plan.block == nullptr) return 1;
  plan.entries = reinterpret_cast<PlannedEntry*>(plan.block);
  plan.lines = reinterpret_cast<PlannedLine*>(plan.block + entriesBytes);
  plan.fileNames = plan.block + entriesBytes + linesBytes;
  plan.fileNamesCapacity = static_cast<size_t>(fileNamesBytes);
  plan.entryCount = lineCount;
  return 0;
}

void ReleasePlan(PackPlan& plan) {
  free(plan.block);
  free(plan.listText);
}

PackStep PlanLines(PackPlan& plan, size_t listSize) {
  MemberName* lines = nullptr;
  size_t lineCount = 0;
  ListResult split = SplitOrderList(plan.listText, listSize, &lines, &lineCount);
  if (split == kListNotPlainText) return Report(kNotAPlainList);
  if (split != kListRead || AllocatePlan(plan, lineCount, listSize) != 0) {
    free(lines);
    return Report(kPackOutOfMemory);
  }
  for (size_t index = 0; index < lineCount; ++index) {
    plan.entries[index] = {lines[index], lines[index], nullptr, 0};
    plan.lines[index].isMeasured = false;
  }
  free(lines);
  return NothingAmiss();
}

PackStep ReadOrderList(const PackPlace& place, PackPlan& plan, bool stamped) {
  InputFile* file = nullptr;
  uint64_t listSize = 0;
  const MemberName listName = {kOrderListName, kOrderListNameLength};
  InputResult opened = OpenInputFile(place.folder, kOrderListName, &file, &listSize);
  if (opened == kInputMissing) return Report(kNoOrderList);
  if (opened != kInputFound) return ReportUnread(opened, listName);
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

namespace {

enum LineResult {
  kLineFound,
  kLineNotFound,    // this reading finds no file; another may
  kLineNotThisWay,  // the line cannot be read so: not valid UTF-8, or not in the code page
  kLineRefused,     // refused whichever way it is read
};

// What one reading of a line came to, and what the pack reports if it stands.
struct LineOutcome {
  LineResult result;
  LineMeasure measured;
};

// The line's name by one reading of it: as the bytes an entry holds, or as UTF-8 text, which is held in
// the archive in the code page, as the extractor will read it back.
bool ReadLineName(const MemberName& listed, bool asUtf8, ReadName* read) {
  if (asUtf8 && !IsUtf8(listed.name, listed.nameLength)) return false;
  ReadNameBothWays(listed.name, listed.nameLength, asUtf8 ? kGivenFileName : kGivenEntryName, read);
  return read->hasFileName;
}

// Whether a name in 8.3 form with a "~" is another, short, name of the order list: packed, it would put
// the list's text into a member. Other names cost no call.
bool NamesTheListByAnotherName(const PackPlace& place, const char* fileName, bool windowsNames) {
  char ownName[kPathBufferSize];
  return MayHoldShortName(fileName, strlen(fileName), windowsNames) &&
         OwnNameOf(place.folder, fileName, ownName, sizeof ownName) == 0 &&
         JudgeMemberName(ownName, strlen(ownName), windowsNames) == kNameIsOrderList;
}

// Finds the line's file by one reading of it, judged as the extractor judges names, and plans its entry.
// Where its file is missing, that is said first, as another reading may find one.
LineOutcome FindLineFile(const PackPlace& place, PackPlan& plan, size_t index, bool asUtf8, bool windowsNames) {
  PlannedEntry& entry = plan.entries[index];
  const MemberName& listed = entry.listed;
  if (!asUtf8 && listed.nameLength > kNameFieldSize) return {kLineNotFound, Measured(kNameTooLong)};
  ReadName read;
  if (!ReadLineName(listed, asUtf8, &read)) return {kLineNotThisWay, Measured(kPacked)};
  size_t fileNameSize = strlen(read.fileName) + 1;
  if (fileNameSize > plan.fileNamesCapacity - plan.fileNamesFilled) return {kLineNotThisWay, Measured(kPacked)};
  if (NamesTheListByAnotherName(place, read.fileName, windowsNames)) {
    return {kLineRefused, Measured(kMayNotBePacked)};
  }
  size_t heldLength = read.hasEntryName ? read.entryNameLength : listed.nameLength;
  PackedNameVerdict verdict = JudgePackedName(read.verdict, heldLength, place.pathLength);
  if (verdict == kPackedNameRefused) return {kLineRefused, Measured(kMayNotBePacked)};
  if (verdict == kPackedNamePathTooLong) return {kLineRefused, {kCouldNotRead, kReadPathTooLong}};
  InputResult found = MeasureInputFile(place.folder, read.fileName, &entry.dataSize, &plan.lines[index].measuredFile);
  if (found == kInputThroughLink) return {kLineRefused, Unread(found)};
  if (found != kInputFound) return {kLineNotFound, Unread(found)};
  if (!read.hasEntryName) return {kLineRefused, Measured(kMayNotBePacked)};
  if (verdict == kPackedNameTooLong) return {kLineRefused, Measured(kNameTooLong)};
  entry.name = listed;
  if (asUtf8) {
    char* field = plan.lines[index].convertedName;
    memcpy(field, read.entryName, read.entryNameLength);
    entry.name = {field, read.entryNameLength};
  }
  char* fileName = plan.fileNames + plan.fileNamesFilled;
  memcpy(fileName, read.fileName, fileNameSize);
  entry.fileName = fileName;
  plan.fileNamesFilled += fileNameSize;
  return {kLineFound, Measured(kPacked)};
}

}  // namespace

namespace {

// Whether one reading of a line settles it: its file found, or its name refused whichever way it is read.
bool Settles(const LineOutcome& outcome) { return outcome.result == kLineFound || outcome.result == kLineRefused; }

}  // namespace

// By the line read as the list says its text is (UTF-8 after a UTF-8 byte-order mark, else member names),
// and where that finds none, the other way, which is what an editor may have saved. Where neither finds
// it, the first reading that found no file says why.
LineMeasure MeasureMember(const PackPlace& place, PackPlan& plan, size_t index, bool windowsNames) {
  const MemberName& listed = plan.entries[index].listed;
  if (listed.nameLength == 0) return Measured(kPacked);  // an entry with an empty name and no data
  LineOutcome asListed = FindLineFile(place, plan, index, plan.listIsUtf8, windowsNames);
  if (Settles(asListed)) return asListed.measured;
  // ASCII reads the same both ways: a line of it is looked for once.
  bool ascii = std::all_of(listed.name, listed.name + listed.nameLength,
                           [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
  LineOutcome otherWay = ascii ? asListed : FindLineFile(place, plan, index, !plan.listIsUtf8, windowsNames);
  if (Settles(otherWay)) return otherWay.measured;
  if (asListed.result == kLineNotFound) return asListed.measured;
  if (otherWay.result == kLineNotFound) return otherWay.measured;
  return Measured(kMayNotBePacked);  // neither way can read it
}
namespace {

// Whether the archive the pack replaces may give a line the folder cannot: its file is missing, or the
// packer refuses its name (never looked for in the folder then), which the extractor did not write.
bool EarlierMayGive(const LineMeasure& measured) {
  return measured.outcome == kNotInFolder || measured.outcome == kMayNotBePacked ||
         (measured.outcome == kCouldNotRead && measured.readReason == kReadPathTooLong);
}

// A line's key: the name as the folder's system takes it. Keys are made again where they are compared,
// rather than kept: lines whose keys hash alike are rare but where one file is listed twice, and a kept
// key a line would take three times the name field.
const char* LineKey(const void* names, uint32_t line, char* room) {
  MemberNameKeyOf(static_cast<const PackPlan*>(names)->entries[line].name, room);
  return room;
}

// The lines that may name a file (a line too long for an entry has no key), sorted so that one file's
// lines stand side by side, in list order, each marked where the next names its file too; yields how
// many, or fails.
int SortLinesByKey(const PackPlan& plan, bool foldsCase, uint32_t* order, size_t* grouped) {
  *grouped = 0;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    if (plan.entries[index].name.nameLength <= kNameFieldSize) order[(*grouped)++] = static_cast<uint32_t>(index);
  }
  return SortByNameKey({LineKey, &plan}, foldsCase, order, *grouped);
}

// Each line's turn among the lines that name one file (as the system takes names: letter case aside on
// Windows and on volumes that fold it, "./a" for "a"); every line of such a name but its last takes the
// earlier entry of its turn where there is one (the extractor kept the later member's bytes in the file),
// and so does every empty line (the extractor wrote no file for it). A line too long for an entry has no
// turn. The volume is asked only where two lines differ in letter case alone.
int MarkNamesListedAgain(const PackPlace& place, PackPlan& plan) {
  uint32_t* order = static_cast<uint32_t*>(malloc((plan.entryCount > 0 ? plan.entryCount : 1) * sizeof(uint32_t)));
  size_t grouped = 0;
  // Without two such lines, the folded keys group the lines as the plain ones do; the earlier archive's
  // entries are then sought by the plain ones, as the folder spells its files.
  if (order == nullptr || SortLinesByKey(plan, true, order, &grouped) != 0) {
    free(order);
    return 1;
  }
  bool caseTwins = AnyLetterCaseTwins({LineKey, &plan}, order, grouped);
  plan.foldsCase = caseTwins && FoldsLetterCase(place.folder, kOrderListName);
  if (caseTwins && !plan.foldsCase && SortLinesByKey(plan, false, order, &grouped) != 0) {
    free(order);
    return 1;
  }
  bool sameAsAbove = false;
  size_t above = 0;
  for (size_t position = 0; position < grouped; ++position) {
    size_t line = order[position] & ~kSameFileAsNext;
    LineSource& source = plan.lines[line].source;
    source.occurrence = sameAsAbove ? plan.lines[above].source.occurrence + 1 : 0;
    bool sameBelow = (order[position] & kSameFileAsNext) != 0;
    source.prefersEarlier = sameBelow || plan.entries[line].name.nameLength == 0;
    plan.anyFromEarlier = plan.anyFromEarlier || source.prefersEarlier;
    sameAsAbove = sameBelow;
    above = line;
  }
  free(order);
  return 0;
}

}  // namespace

PackStep MeasureMembers(const PackPlace& place, PackPlan& plan) {
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.entryCount; ++index) {
    LineMeasure measured =
        plan.lines[index].isMeasured ? plan.lines[index].measured : MeasureMember(place, plan, index, windowsNames);
    LineSource& source = plan.lines[index].source;
    source = {kFromTheFolder, 0, false, false, kPacked, kReadFailed};
    if (measured.outcome == kPacked) continue;
    if (!EarlierMayGive(measured)) return ReportMeasure(measured, plan.entries[index].listed);
    source.needsEarlier = true;
    source.unfound = measured.outcome;
    source.unfoundReason = measured.readReason;
    plan.anyFromEarlier = true;
  }
  return MarkNamesListedAgain(place, plan) == 0 ? NothingAmiss() : Report(kPackOutOfMemory);
}
