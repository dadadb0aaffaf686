#include "pack_notice.h"

#include <cstdlib>
#include <cstring>

namespace {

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

}  // namespace

void FindFilesListedTwice(const PackPlan& plan, PackReport& report) {
  size_t capacity = plan.entryCount > 0 ? plan.entryCount : 1;
  ReadLine* lines = static_cast<ReadLine*>(malloc(capacity * sizeof(ReadLine)));
  size_t* firsts = static_cast<size_t*>(malloc(capacity * sizeof(size_t)));
  report.listedTwice = static_cast<MemberName*>(malloc(capacity * sizeof(MemberName)));
  size_t firstCount = 0;
  if (lines != nullptr && firsts != nullptr && report.listedTwice != nullptr) {  // a notice: as memory allows
    size_t lineCount = 0;
    for (size_t index = 0; index < plan.entryCount; ++index) {
      if (plan.entries[index].fileName != nullptr) lines[lineCount++] = {plan.measuredFiles[index], index};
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

namespace {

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

}  // namespace

void FindUnlistedFiles(const PackPlace& place, PackPlan& plan, PackReport& report) {
  qsort(plan.readFiles, plan.readCount, sizeof(FileIdentity), CompareIdentities);
  UnlistedFiles unlisted = {&plan, nullptr, 0, 0};
  WalkInputFolder(place.folder, {IsReadFile, NoteUnlistedFile, &unlisted});  // a folder it cannot read is left out
  if (unlisted.count > 0) qsort(unlisted.names, unlisted.count, sizeof(char*), CompareNames);
  report.unlistedNames = unlisted.names;
  report.unlistedCount = unlisted.count;
}
