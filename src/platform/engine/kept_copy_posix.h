// The POSIX engine's kept copy of an archive it replaces: what stood at a name, kept at that name with
// ".bak" added, whole or not at all.
#pragma once

#include "platform_files.h"

// What stands at `finalName` in `parent`, kept at its ".bak" name before the new file takes the name, so
// that no earlier copy is ever overwritten: a hard link, or where the volume has none, a copy made under
// a temporary name and on the disk before it takes the ".bak" name. A ".bak" that stands is judged by the
// rule (JudgeStandingBackup), with `isWhole`; another user's in a shared folder is refused
// (kOutputOtherUsersFile). `*earlier` says what became of it.
OutputResult KeepEarlierFile(int parent, const char* finalName, WholeBackupCheck isWhole, EarlierFile* earlier);
