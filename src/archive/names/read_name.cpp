/*
 * Fills one ReadName from either form of a name: it converts to the other form, then judges the
 * result.
 */
#include "read_name.h"

#include <cstring>

static_assert(kSystemNameUnits >= kPathBufferSize, "a file name's own form fits beside it");

// The rule judges the name as the file calls will read it, so that every character is whole.
void ReadNameBothWays(const char* name, size_t nameLength, NameGiven given, ReadName* read) {
  if (given == kGivenEntryName) {
    read->entryName = name;
    read->entryNameLength = nameLength;
    read->hasEntryName = true;
    read->hasFileName =
        MemberNameToFileName(name, nameLength, read->fileName, sizeof read->fileName, &read->systemName) == 0;
  } else {
    read->systemName.made = false;
    // Strictly less, to leave room for the closing 0.
    read->hasFileName = nameLength < sizeof read->fileName;
    if (read->hasFileName) {
      memcpy(read->fileName, name, nameLength);
      read->fileName[nameLength] = 0;
    }
    read->entryName = read->entryBytes;
    read->entryNameLength = 0;
    // The order of the tests matters: `fileName` is unset when the name did not fit, and must not
    // be converted then.
    read->hasEntryName =
        read->hasFileName &&
        FileNameToMemberName(read->fileName, read->entryBytes, sizeof read->entryBytes, &read->entryNameLength) == 0;
  }
  bool windowsNames = UsesWindowsNames();
  // A verdict is set either way, so kNameSafe may stand beside a false `hasFileName`; callers need
  // both.
  read->verdict = read->hasFileName ? JudgeMemberName(read->fileName, strlen(read->fileName), windowsNames)
                                    : JudgeMemberName(name, nameLength, windowsNames);
}
