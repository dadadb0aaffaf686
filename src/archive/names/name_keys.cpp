/*
 * Builds the key under which a name is compared, and sorts and searches lists of positions by such
 * keys. Keys are fetched through the caller's callback whenever needed, so a sorted order holds
 * positions and marks but no hashes. The search therefore hashes each key it probes again, and
 * finds names only if keys and folding match those of the sort.
 */
#include "name_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

size_t FileNameKeyOf(const char* fileName, const SystemName* systemName, char* key) {
  char spelled[kFileKeySize];
  size_t spelledLength = 0;
  bool windowsNames = UsesWindowsNames();
  // A key from the system form skips the final respelling, as its text is already spelled as
  // compared; if that spelling fails, the plain file name is used.
  if (systemName != nullptr && SpellSystemNameAsCompared(*systemName, spelled, sizeof spelled, &spelledLength) == 0) {
    return FileNameKey(spelled, spelledLength, windowsNames, key);
  }
  size_t keyLength = FileNameKey(fileName, strlen(fileName), windowsNames, key);
  return SpellAsTheSystemCompares(key, keyLength, kFileKeySize);
}

void MemberNameKeyOf(const MemberName& name, char* key) {
  char fileName[kMemberKeySize];
  // The raw bytes skip both key steps; at most kNameFieldSize of them and the closing 0 fit the
  // room.
  if (MemberNameToFileName(name.name, name.nameLength, fileName, sizeof fileName, nullptr) != 0) {
    memcpy(key, name.name, name.nameLength);
    key[name.nameLength] = 0;
    return;
  }
  size_t keyLength = FileNameKey(fileName, strlen(fileName), UsesWindowsNames(), key);
  SpellAsTheSystemCompares(key, keyLength, kMemberKeySize);
}

namespace {

// A name's key as it is compared: as given, or folded into `room`.
const char* KeyAsCompared(const NameKeys& keys, bool folded, uint32_t position, char* room) {
  const char* key = keys.keyOf(keys.names, position, room);
  if (!folded) return key;
  size_t length = strlen(key);
  // The callback may return the caller's own storage, so the key is copied before folding changes
  // it in place.
  if (key != room) memcpy(room, key, length + 1);
  FoldLetterCase(room, length);
  return room;
}

struct HashedPosition {
  uint64_t hash;
  uint32_t position;
};

// Two rooms for the keys a comparison fetches: 6 KiB on the stack, as the keys' callers keep theirs.
struct KeyRooms {
  char left[kFileKeySize];
  char right[kFileKeySize];
};

int CompareNames(const NameKeys& keys, bool folded, uint32_t left, uint32_t right, KeyRooms& rooms) {
  return strcmp(KeyAsCompared(keys, folded, left, rooms.left), KeyAsCompared(keys, folded, right, rooms.right));
}

}  // namespace

int SortByNameKey(const NameKeys& keys, bool folded, uint32_t* order, size_t count) {
  // An empty order still asks for one element, since malloc(0) may return null and would look like
  // a failure.
  HashedPosition* hashed = static_cast<HashedPosition*>(malloc((count > 0 ? count : 1) * sizeof(HashedPosition)));
  if (hashed == nullptr) return 1;
  KeyRooms roomsHeld;
  KeyRooms* rooms = &roomsHeld;
  for (size_t index = 0; index < count; ++index) {
    // Positions go to the callback unmasked, so an order marked by an earlier sort needs its marks
    // cleared first.
    hashed[index] = {KeyHash(KeyAsCompared(keys, folded, order[index], rooms->left)), order[index]};
  }
  std::sort(hashed, hashed + count, [&keys, folded, rooms](const HashedPosition& left, const HashedPosition& right) {
    if (left.hash != right.hash) return left.hash < right.hash;
    int compared =
        left.position == right.position ? 0 : CompareNames(keys, folded, left.position, right.position, *rooms);
    // std::sort is not stable; the position breaks ties and keeps one file's names ascending.
    return compared != 0 ? compared < 0 : left.position < right.position;
  });
  for (size_t index = 0; index < count; ++index) {
    order[index] = hashed[index].position;
    bool sameNext = index + 1 < count && hashed[index].hash == hashed[index + 1].hash &&
                    CompareNames(keys, folded, hashed[index].position, hashed[index + 1].position, *rooms) == 0;
    // If 2 and 7 share a key, they become 2 | kSameFileAsNext, then 7: a group's last name stays
    // unmarked.
    if (sameNext) order[index] |= kSameFileAsNext;
  }
  free(hashed);
  return 0;
}

bool AnyLetterCaseTwins(const NameKeys& keys, const uint32_t* order, size_t count) {
  KeyRooms rooms;
  bool twins = false;
  for (size_t index = 0; index + 1 < count && !twins; ++index) {
    // Checking neighbours is enough: if any two names in a group differ unfolded, some adjacent
    // pair does.
    twins = (order[index] & kSameFileAsNext) != 0 &&
            CompareNames(keys, false, order[index] & ~kSameFileAsNext, order[index + 1] & ~kSameFileAsNext, rooms) != 0;
  }
  return twins;
}

size_t FirstOfNameKey(const NameKeys& keys, bool folded, const uint32_t* order, size_t count, const char* key) {
  KeyRooms roomsHeld;
  KeyRooms* rooms = &roomsHeld;
  size_t length = strlen(key);
  memcpy(rooms->right, key, length + 1);
  if (folded) FoldLetterCase(rooms->right, length);
  uint64_t hash = KeyHash(rooms->right);
  size_t low = 0;
  size_t high = count;
  while (low < high) {  // the first position whose (hash, key) is not below the sought one's
    size_t middle = low + (high - low) / 2;
    const char* held = KeyAsCompared(keys, folded, order[middle] & ~kSameFileAsNext, rooms->left);
    uint64_t heldHash = KeyHash(held);
    bool below = heldHash != hash ? heldHash < hash : strcmp(held, rooms->right) < 0;
    if (below) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // The search may end at `count` or on another file's key, so the key itself decides.
  bool found =
      low < count && strcmp(KeyAsCompared(keys, folded, order[low] & ~kSameFileAsNext, rooms->left), rooms->right) == 0;
  return found ? low : count;
}
