#include "pack_notice.h"

#include <cstdlib>
#include <cstring>

namespace {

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

// The files the lines were measured at, each by the first line that found it, and the list after them;
// `listedAgain` marks the first lines of files that a later line found again. Null slots where there is
// no room for the table.
IdentityTable TableOfFoundFiles(const PackPlan& plan, bool* listedAgain) {
  IdentityTable table = MakeIdentityTable(plan.entryCount + 1);
  if (table.slots == nullptr) return table;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    if (plan.entries[index].fileName == nullptr) continue;
    size_t first = PutIdentity(table, plan.lines[index].measuredFile, index + 1)->value - 1;
    if (first != index) listedAgain[first] = true;
  }
  if (plan.listText != nullptr) PutIdentity(table, plan.listIdentity, plan.entryCount + 1);
  return table;
}

// The first line of each file that a later line found again, in list order, as memory allows.
void NoteListedTwice(const PackPlan& plan, const bool* listedAgain, PackReport& report) {
  report.listedTwice =
      static_cast<MemberName*>(malloc((plan.entryCount > 0 ? plan.entryCount : 1) * sizeof(MemberName)));
  report.listedTwiceCount = 0;
  if (report.listedTwice == nullptr) return;
  for (size_t index = 0; index < plan.entryCount; ++index) {
    if (listedAgain[index]) report.listedTwice[report.listedTwiceCount++] = plan.entries[index].listed;
  }
}

// The files below the folder that the pack did not read, as the walk finds them.
struct UnlistedFiles {
  IdentityTable found;
  char** names;
  size_t count;
  size_t capacity;
};

bool IsFoundFile(void* context, FileIdentity identity) {
  return SlotOf(static_cast<UnlistedFiles*>(context)->found, identity)->value != 0;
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

void NoteUnlistedFiles(const PackPlace& place, const IdentityTable& found, NameList& names) {
  UnlistedFiles unlisted = {found, nullptr, 0, 0};
  WalkInputFolder(place.folder, {IsFoundFile, NoteUnlistedFile, &unlisted});  // a folder it cannot read is left out
  if (unlisted.count > 0) qsort(unlisted.names, unlisted.count, sizeof(char*), CompareNames);
  names = {unlisted.names, unlisted.count};
}

}  // namespace

void FindNotices(const PackPlace& place, PackPlan& plan, PackReport* listedTwice, NameList* unlisted) {
  bool* listedAgain = static_cast<bool*>(calloc(plan.entryCount + 1, sizeof(bool)));  // of the first lines
  IdentityTable found = listedAgain != nullptr ? TableOfFoundFiles(plan, listedAgain) : IdentityTable{nullptr, 0};
  // Both notices as memory allows: without the table of found files, neither is given.
  if (listedTwice != nullptr && found.slots != nullptr) NoteListedTwice(plan, listedAgain, *listedTwice);
  if (unlisted != nullptr && found.slots != nullptr) NoteUnlistedFiles(place, found, *unlisted);
  free(found.slots);
  free(listedAgain);
}
