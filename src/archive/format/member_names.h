// Which member names may be written below the output folder, and why the others may not. Pure: the
// platform's own rules come in as a flag, so both sets can be checked anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

enum NameVerdict {
  kNameSafe,
  kNameEmpty,          // no file to create: empty, or ending in a separator or "."
  kNameLeavesFolder,   // absolute, a drive letter, or a ".." component
  kNameIsDevice,       // a Windows device name, which would be written to the device
  kNameIsOrderList,    // the order list, which is written last, over whatever a member left at its name
  kNameIsRecord,       // the extractor's record of what it wrote, which no member may take the place of
  kNameHasLineEnd,     // a CR or LF, which no line of the order list can hold (and Windows refuses)
  kNameNotForWindows,  // Windows only: a character no Windows name may hold (a ':' names a data stream)
};

// "/" separates everywhere; "\" too under Windows rules.
bool IsSeparator(char character, bool windowsNames);

// `windowsNames`: also "\" separates, letter case is ignored, and device names and the characters
// Windows refuses are refused. Where several verdicts apply, the first in the list above wins.
NameVerdict JudgeMemberName(const char* name, size_t nameLength, bool windowsNames);

// Why a refused name is not written, as the console says it ("it would leave the folder"); null for
// kNameSafe and kNameEmpty, which are not told.
const char* RefusedNameText(NameVerdict verdict);

// Whether a component of the name could be a short 8.3 name that Windows made for a longer one: a "~",
// at most 8 characters before its one dot and 3 after it. Only such a name may be another name of a file
// that stands.
bool MayHoldShortName(const char* name, size_t nameLength, bool windowsNames);

// The file a member name reaches, spelled one way: only the components that name something, each (under
// Windows rules) without the dots and spaces Windows drops from a component's end, joined by "/". `key`
// has room for `nameLength` + 1 bytes; yields the key's length, with a 0 byte after it.
size_t FileNameKey(const char* name, size_t nameLength, bool windowsNames, char* key);

// A key's hash (FNV-1a over its bytes up to its 0): keys that are one key hash alike, so that a sort by
// hash first groups them while comparing the bytes of few.
uint64_t KeyHash(const char* key);

// Folds the letter case of a key in place, as volumes that take "a.txt" and "A.TXT" for one file (exFAT,
// FAT) do: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic small letters become capitals, each in as
// many UTF-8 bytes as before. Other bytes are left as they are.
void FoldLetterCase(char* key, size_t keyLength);

// Whether the last component of an output folder's path names a folder of its own: not empty, "." or
// "..", nor (under Windows rules) only dots and spaces, which Windows reads as the folder above.
bool IsFolderName(const char* component, size_t componentLength, bool windowsNames);
