// The POSIX engine's output files: a file made anonymous or under a temporary name beside what stands at
// its name, judged by its rule, and put in place once complete (the order of those steps, beside
// Windows', is drawn in file_rules.h).
#pragma once

#include <sys/stat.h>

#include "file_rules.h"
#include "platform_files.h"
#include "ways_posix.h"

// A file being written, with the folder it goes into and how it reaches its name at the end.
// A file being written, with the folder it goes into and how it reaches its name at the end.
struct OutputFile {
  int descriptor;
  int parent;
  bool ownsParent;  // false when the parent is the output folder itself
  bool replaces;    // something stands at `finalName`, which the file takes the place of when complete
  bool anonymous;   // made with no name at all, so that it vanishes with the process until it is linked in
  bool named;       // written under `temporaryName` (neither anonymous nor at `finalName` itself)
  bool whole;       // never written at `finalName` itself, so that a cut leaves what stood there whole
  bool durable;     // on the disk, its folder too, before it is reported as written
  AccessKept accessKept;
  WholeBackupCheck isWholeBackup;  // for a file that keeps what it replaces: how a ".bak" that stands is judged
  const StandingRule* rule;        // for a member's file: what it does to a regular file that stands
  StandingFile standing;           // ... and what it did
  char finalName[kLeafNameCapacity];
  char temporaryName[64];
};

// Closes the file's folder where it owns it, and frees the file.
void ReleaseOutputFile(OutputFile* output);
// Removes what an unfinished file left under a name: its temporary name, or its own where it was made
// there. An anonymous file needs nothing: it goes with its descriptor.
void RemoveUnfinishedFile(const OutputFile* output);
// What the rule makes of the regular file `standing` found at `leafName`: read only where the rule needs
// it, and only if it is still that file when opened (else it is kept).
StandingFile JudgeStandingAt(int parent, const char* leafName, const struct stat& standing, const StandingRule& rule);
// Starts the file `leafName` in `parent`, which it then owns unless it is `folder`, the way `way` says.
// Where `rule` leaves or keeps what stands, `*file` is null.
OutputResult CreateInFolder(int parent, int folder, const char* leafName, FileWay way, const StandingRule* rule,
                            OutputFile** file, StandingFile* standing);
// Puts the complete file at its name, in place of what stood there; with `keepEarlier`, what stood there
// is kept first (KeepEarlierFile). A durable file reaches the disk before it takes the name, and the
// folder after. The file is released whatever came of it.
FinishResult FinishReplacing(OutputFile* output, bool keepEarlier, EarlierFile* earlier, OutputResult* cause);
