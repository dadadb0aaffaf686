#include "add_new.h"

#include <cstdlib>
#include <cstring>

#include "folder_paths.h"
#include "format.h"
#include "member_names.h"
#include "order_list.h"
#include "pack_notice.h"
#include "read_name.h"

namespace {

// The identities of the files the list names now, as far as each line finds one (a line that finds none
// names no file to leave out of what is added), each line's measure kept for the pack.
void NoteListedFiles(const PackPlace& place, PackPlan& plan) {
  bool windowsNames = UsesWindowsNames();
  for (size_t index = 0; index < plan.entryCount; ++index) {
    plan.lines[index].measured = MeasureMember(place, plan, index, windowsNames);
    plan.lines[index].isMeasured = true;
  }
}

// Whether a file the walk found may go into the list, read into `read` with its bytes there (the code
// page's on Windows).
bool JudgeAddedName(const char* fileName, size_t folderLength, ReadName& read, NotAddedFile* judged) {
  ReadNameBothWays(fileName, strlen(fileName), kGivenFileName, &read);
  if (!read.hasFileName) {  // deeper than any path the programs build
    judged->reason = kNotAddedTooLong;
    return false;
  }
  if (!read.hasEntryName) {
    judged->reason = kNotAddedCodePage;
    return false;
  }
  judged->verdict = read.verdict;
  if (RefusedNameText(judged->verdict) != nullptr) {
    judged->reason = kNotAddedByNameRule;
    return false;
  }
  if (read.entryNameLength > kNameFieldSize) {
    judged->reason = kNotAddedTooLong;
    return false;
  }
  if (!FitsPathBuffer(folderLength, read.entryNameLength)) {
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
    ReadName read;
    NotAddedFile judged = {names[index], kNotAddedCodePage, kNameSafe};
    if (!JudgeAddedName(names[index], place.pathLength, read, &judged)) {
      added.notAdded[added.notAddedCount++] = judged;
      names[index] = nullptr;  // the report owns it now
      continue;
    }
    memcpy(text + filled, read.entryName, read.entryNameLength);
    memcpy(text + filled + read.entryNameLength, "\r\n", 2);
    filled += read.entryNameLength + 2;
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
  return found == kInputFound && now.identity.volume == read.identity.volume &&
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
  if (CreateDurableFile(listPath, &list) != kOutputDone) return kCouldNotWriteList;
  bool unchanged = true;
  if (WriteOutputFile(list, text, textSize) != 0 || !(unchanged = ListUnchanged(place, plan, hadList))) {
    AbandonOutputFile(list);
    return unchanged ? kCouldNotWriteList : kListChangedMeanwhile;
  }
  return FinishOutputFile(list, nullptr) == kFinished ? kPacked : kCouldNotWriteList;
}

}  // namespace

namespace {

// The files the walk found that were not added, as the notice names them after the pack: the folder is
// not walked again.
void NameRefusedAgain(const AddedNames& added, NameList& unlisted) {
  unlisted.names = static_cast<char**>(malloc((added.notAddedCount > 0 ? added.notAddedCount : 1) * sizeof(char*)));
  if (unlisted.names == nullptr) return;  // a notice: as memory allows
  for (size_t index = 0; index < added.notAddedCount; ++index) {
    size_t length = strlen(added.notAdded[index].name);
    char* copy = static_cast<char*>(malloc(length + 1));
    if (copy == nullptr) continue;
    memcpy(copy, added.notAdded[index].name, length + 1);
    unlisted.names[unlisted.count++] = copy;
  }
}

// A line of the list as it was, measured, onto the same line of the list extended.
void CarryMeasure(const PackPlan& was, size_t index, PackPlan& plan) {
  const PlannedEntry& before = was.entries[index];
  PlannedEntry& entry = plan.entries[index];
  PlannedLine& line = plan.lines[index];
  line.isMeasured = was.lines[index].isMeasured;
  line.measured = was.lines[index].measured;
  line.measuredFile = was.lines[index].measuredFile;
  entry.dataSize = before.dataSize;
  if (before.name.name == was.lines[index].convertedName) {  // found as UTF-8: the name in the code page
    memcpy(line.convertedName, before.name.name, before.name.nameLength);
    entry.name = {line.convertedName, before.name.nameLength};
  }
  if (before.fileName != nullptr) {
    size_t size = strlen(before.fileName) + 1;
    char* fileName = plan.fileNames + plan.fileNamesFilled;
    memcpy(fileName, before.fileName, size);
    entry.fileName = fileName;
    plan.fileNamesFilled += size;
  }
}

// The plan of the extended list (`text`, which it takes): its lines split again, with no file read, and
// the lines the list had keep their measures, so that only the new lines are measured. An unchanged list
// (`text` null) keeps its plan.
PackStep PlanAgain(PackPlan& plan, char* text, size_t textSize) {
  if (text == nullptr) return NothingAmiss();
  PackPlan was = plan;
  plan.listText = text;
  plan.listSize = textSize;
  plan.block = nullptr;
  plan.fileNamesFilled = 0;
  plan.anyFromEarlier = false;
  PackStep report = PlanLines(plan, textSize);
  for (size_t index = 0; report.outcome == kPacked && index < was.entryCount && index < plan.entryCount; ++index) {
    const MemberName& before = was.entries[index].listed;
    const MemberName& now = plan.entries[index].listed;
    if (before.nameLength != now.nameLength || memcmp(before.name, now.name, now.nameLength) != 0) break;
    CarryMeasure(was, index, plan);
  }
  free(was.block);
  free(was.listText);
  return report;
}

}  // namespace

PackStep AddNewFiles(const PackPlace& place, const char* folderPath, PackPlan& plan, AddedNames& added,
                     NameList& unlisted) {
  PackStep report = ReadOrderList(place, plan, true);
  // Only a list that is not there gets a new one: one that stands but cannot be read is an error.
  bool hadList = report.outcome != kNoOrderList;
  if (!hadList) {
    ReleasePlan(plan);
    plan = {};
    report = AllocatePlan(plan, 0, 0) == 0 ? NothingAmiss() : Report(kPackOutOfMemory);
  } else if (report.outcome == kPacked) {
    NoteListedFiles(place, plan);
  }
  NameList found = {};
  if (report.outcome == kPacked) FindNotices(place, plan, nullptr, &found);
  char* text = nullptr;
  size_t extendedSize = 0;
  if (report.outcome == kPacked) {
    text = ExtendedList(plan, plan.listSize, found.names, found.count, place, added, &extendedSize);
    if (text == nullptr) report = Report(kPackOutOfMemory);
  }
  bool changed = added.addedCount > 0 || !hadList;
  if (report.outcome == kPacked && changed) {
    report = Report(WriteList(place, folderPath, plan, hadList, text, extendedSize));
  }
  if (report.outcome != kPacked) added.addedCount = 0;
  if (report.outcome == kPacked) {
    report = PlanAgain(plan, changed ? text : nullptr, extendedSize);
    if (changed) text = nullptr;  // the plan's now
    NameRefusedAgain(added, unlisted);
  }
  free(text);
  ReleaseNameList(found);
  return report;
}
