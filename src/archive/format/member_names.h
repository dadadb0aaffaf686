// Which member names may be written below the output folder, and why the others may not. Pure: the
// platform's own rules come in as a flag, so both sets can be checked anywhere.
#pragma once

#include <cstddef>

enum NameVerdict {
  kNameSafe,
  kNameEmpty,         // no file to create: empty, or ending in a separator or "."
  kNameLeavesFolder,  // absolute, a drive letter, or a ".." component
  kNameIsDevice,      // a Windows device name, which would be written to the device
  kNameIsOrderList,   // the order list, which is written last, over whatever a member left at its name
  kNameHasColon,      // Windows only: a ':' names a file's data stream or a device ("ab:c", "NUL:")
  kNameHasLineEnd,    // a CR or LF, which no line of the order list can hold (and Windows refuses)
};

// "/" separates everywhere; "\" too under Windows rules.
bool IsSeparator(char character, bool windowsNames);

// `windowsNames`: also "\" separates, letter case is ignored, and device names are refused.
NameVerdict JudgeMemberName(const char* name, size_t nameLength, bool windowsNames);

// Whether the last component of an output folder's path names a folder of its own: not empty, "." or
// "..", nor (under Windows rules) only dots and spaces, which Windows reads as the folder above.
bool IsFolderName(const char* component, size_t componentLength, bool windowsNames);
