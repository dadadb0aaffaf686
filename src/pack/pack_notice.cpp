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

// Identities found again by a table of open addressing: each slot holds an identity and a value, the
// index of the line or file it stands for plus one (0 where the slot is free), so that a search reads
// one place of memory per probe; the table is at least twice as large as the identities it takes, so
// that a search costs a probe or two.
struct IdentitySlot {
  FileIdentity identity;
  size_t value;
};
struct IdentityTable {
  IdentitySlot* slots;
  size_t mask;  // the table's size, a power of two, less one
};

// A table with no identity in it yet, for `count` of them; its slots are null where there is no room.
IdentityTable MakeIdentityTable(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  return {static_cast<IdentitySlot*>(calloc(size, sizeof(IdentitySlot))), size - 1};
}

// The slot that holds `identity`, or the free one where it would go.
IdentitySlot* SlotOf(const IdentityTable& table, const FileIdentity& identity) {
  uint64_t mixed = (identity.volume * 0x9E3779B97F4A7C15u) ^ identity.index;
  mixed ^= mixed >> 31;
  mixed *= 0xBF58476D1CE4E5B9u;
  mixed ^= mixed >> 29;
  for (size_t slot = static_cast<size_t>(mixed) & table.mask;; slot = (slot + 1) & table.mask) {
    IdentitySlot& held = table.slots[slot];
    if (held.value == 0) return &held;
    if (held.identity.volume == identity.volume && held.identity.index == identity.index) return &held;
  }
}

// Puts `identity` into the table with `value` unless it is there; yields its slot.
IdentitySlot* PutIdentity(const IdentityTable& table, const FileIdentity& identity, size_t value) {
  IdentitySlot* slot = SlotOf(table, identity);
  if (slot->value == 0) *slot = {identity, value};
  return slot;
}

int CompareNames(const void* left, const void* right) {
  return strcmp(*static_cast<char* const*>(left), *static_cast<char* const*>(right));
}

}  // namespace

void FindFilesListedTwice(const PackPlan& plan, PackReport& report) {
  size_t capacity = plan.entryCount > 0 ? plan.entryCount : 1;
  IdentityTable firstLines = MakeIdentityTable(plan.entryCount);           // each file's first line
  bool* listedAgain = static_cast<bool*>(calloc(capacity, sizeof(bool)));  // of the first lines
  report.listedTwice = static_cast<MemberName*>(malloc(capacity * sizeof(MemberName)));
  size_t firstCount = 0;
  if (firstLines.slots != nullptr && listedAgain != nullptr && report.listedTwice != nullptr) {  // as memory allows
    for (size_t index = 0; index < plan.entryCount; ++index) {
      if (plan.entries[index].fileName == nullptr) continue;
      size_t first = PutIdentity(firstLines, plan.measuredFiles[index], index + 1)->value - 1;
      if (first != index) listedAgain[first] = true;
    }
    for (size_t index = 0; index < plan.entryCount; ++index) {
      if (listedAgain[index]) report.listedTwice[firstCount++] = plan.entries[index].listed;
    }
  }
  report.listedTwiceCount = report.listedTwice != nullptr ? firstCount : 0;
  free(firstLines.slots);
  free(listedAgain);
}

namespace {

// The files the pack read, in a table for the walk to ask of each file it finds. Where there is no room
// for the table, the read files sorted, and each asked by a binary search.
IdentityTable MakeReadFileTable(const PackPlan& plan) {
  IdentityTable table = MakeIdentityTable(plan.readCount);
  if (table.slots == nullptr) {
    qsort(plan.readFiles, plan.readCount, sizeof(FileIdentity), CompareIdentities);
    return table;
  }
  for (size_t index = 0; index < plan.readCount; ++index) PutIdentity(table, plan.readFiles[index], index + 1);
  return table;
}

// The files below the folder that the pack did not read, as the walk finds them.
struct UnlistedFiles {
  const PackPlan* plan;
  IdentityTable read;
  char** names;
  size_t count;
  size_t capacity;
};

bool IsReadFile(void* context, FileIdentity identity) {
  const UnlistedFiles& unlisted = *static_cast<UnlistedFiles*>(context);
  if (unlisted.read.slots == nullptr) {
    return bsearch(&identity, unlisted.plan->readFiles, unlisted.plan->readCount, sizeof(FileIdentity),
                   CompareIdentities) != nullptr;
  }
  return SlotOf(unlisted.read, identity)->value != 0;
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
  UnlistedFiles unlisted = {&plan, MakeReadFileTable(plan), nullptr, 0, 0};
  WalkInputFolder(place.folder, {IsReadFile, NoteUnlistedFile, &unlisted});  // a folder it cannot read is left out
  free(unlisted.read.slots);
  if (unlisted.count > 0) qsort(unlisted.names, unlisted.count, sizeof(char*), CompareNames);
  report.unlistedNames = unlisted.names;
  report.unlistedCount = unlisted.count;
}
