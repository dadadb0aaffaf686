// The Windows engine's kept copy of an archive it replaces: what stood at a name, kept at that name with
// ".bak" added, whole or not at all.
#pragma once

#include "platform_files.h"

// What stands at `finalPath`, kept at its ".bak" name before the new file takes the name, so that no
// earlier copy is overwritten: a hard link, or where the volume has none, a copy written to a temporary
// file that vanishes with its handle and on the disk before it takes the ".bak" name. A ".bak" that stands
// is judged by the rule (JudgeStandingBackup), with `isWhole`. Yields kOutputDone, or why it could not
// keep it, as the POSIX engine's does.
OutputResult KeepEarlierFile(const wchar_t* finalPath, WholeBackupCheck isWhole, EarlierFile* earlier);
