// The Windows engine's output files: a file made new at its name, or as a temporary file beside what
// stands there, judged by its rule, and put in place once complete (the order of those steps, beside
// POSIX's, is drawn in file_rules.h).
#pragma once

#include <string>
#include <windows.h>

#include "file_rules.h"
#include "platform_files.h"
#include "ways_windows.h"

struct OutputFile {
  HeldFile held;
  WholeBackupCheck isWholeBackup;  // for a file that keeps what it replaces: how a ".bak" that stands is judged
  const StandingRule* rule;        // for a member's file: what it does to a regular file that stands
  StandingFile standing;           // ... and what it did
};

// The file's long path, checked to lie below its folder, and the folders on its way held open; or why
// the name has no place to go. The name's own form is used where it was made.
OutputResult PrepareFolderFile(const wchar_t* folderLongPath, const char* name, const SystemName& systemName,
                               std::wstring* longPath, HeldFile* held);
// What a file found with `standing` is at this moment, for the rule's stamp.
FileStamp StampOfAttributes(const WIN32_FILE_ATTRIBUTE_DATA& standing);
// What the rule makes of the file found at `longPath` with `standing`: read only where the rule needs it,
// and never through a link.
StandingFile JudgeStandingAt(const std::wstring& longPath, const WIN32_FILE_ATTRIBUTE_DATA& standing,
                             const StandingRule& rule);
// Makes the file new at `longPath` where nothing stands and `way` allows it, else beside what stands
// there; `output` is released on failure, and where the file's rule leaves or keeps what stands (`*file`
// is then null).
OutputResult CreateAtLongPath(const std::wstring& longPath, FileWay way, OutputFile* output, OutputFile** file,
                              StandingFile* standing);
// Closes the file and moves it over what stood at its name, with `keepEarlier` keeping that first
// (KeepEarlierFile). The file is released whatever came of it.
FinishResult FinishReplacing(OutputFile* output, bool keepEarlier, EarlierFile* earlier, OutputResult* cause);
