// The plan of a pack: the order list read and split into lines, and each line's file found and measured
// (by the line read as a member name, or as UTF-8 text), with where the lines the folder cannot give come
// from. The pack, its notice and --add-new share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack_plan.h"
#include "pack_report.h"
#include "platform_files.h"

// Where a line's bytes come from other than its file, and what is said where they cannot be had.
struct LineSource {
  uint64_t takenOffset;  // where they lie in the earlier archive; kFromTheFolder for a file's (or none)
  uint32_t occurrence;   // how many lines above it name the same
  bool needsEarlier;     // the folder cannot give it: its file is missing, or the packer refuses its name
  bool prefersEarlier;   // a line of a name listed again below it, which takes the earlier entry of its turn
  PackOutcome unfound;   // for a line that needs it: the error where the earlier archive has none
  ReadReason unfoundReason;
};
const uint64_t kFromTheFolder = UINT64_MAX;

// What measuring a line came to: kPacked, or why the line cannot be packed.
struct LineMeasure {
  PackOutcome outcome;
  ReadReason readReason;
};

// What the pack keeps of a line beside its entry: where its bytes come from, what measuring it came to
// and the identity of the file it was measured at, and where it was found as UTF-8, its name in the code
// page's bytes (its entry's name).
struct PlannedLine {
  LineSource source;
  bool isMeasured;  // measured already (by --add-new, before it extended the list): not measured again
  LineMeasure measured;
  FileIdentity measuredFile;
  char convertedName[kNameFieldSize];
};

// The folder, and its path's length for the path buffer's rule.
struct PackPlace {
  InputFolder* folder;
  size_t pathLength;
};

// The list as read, and an entry planned for each of its lines. The entries and all they point to but
// the list's text lie in one block.
struct PackPlan {
  char* listText;
  size_t listSize;
  bool listIsUtf8;  // it starts with a UTF-8 byte-order mark
  FileIdentity listIdentity;
  FileStamp listStamp;  // for --add-new: the list as it was read, to tell whether it changed before it is replaced
  char* block;
  PlannedEntry* entries;  // one per line, in the list's order: what the layout reads
  PlannedLine* lines;     // one per line beside it: what the pack alone reads
  size_t entryCount;
  char* fileNames;  // the found files' names, one after another
  size_t fileNamesFilled;
  size_t fileNamesCapacity;
  bool anyFromEarlier;  // some line needs or prefers the earlier archive
  bool foldsCase;       // names that differ in letter case alone open one file in the folder
};

// A report of nothing amiss: the step went as it should, and the pack goes on.
PackStep NothingAmiss();
// A report of `outcome` alone, of one that names a line, and of a line whose file could not be read.
PackStep Report(PackOutcome outcome);
PackStep ReportNaming(PackOutcome outcome, const MemberName& listed);
PackStep ReportUnread(InputResult found, const MemberName& listed);

// Room for `lineCount` lines' entries, their lines and the file names, in the plan's one block.
int AllocatePlan(PackPlan& plan, size_t lineCount, size_t listSize);
void ReleasePlan(PackPlan& plan);
// Splits the plan's list text into lines and gives each an entry, in a new block.
PackStep PlanLines(PackPlan& plan, size_t listSize);
// Reads the list whole and plans its lines; with `stamped`, also notes what it was when read.
PackStep ReadOrderList(const PackPlace& place, PackPlan& plan, bool stamped);
// What measuring one line came to: kPacked, or the failure its line is told with (and, for kCouldNotRead,
// why), small enough to be made for every line.
// One line's file, found and measured without opening it; kPacked, or why the line cannot be packed.
LineMeasure MeasureMember(const PackPlace& place, PackPlan& plan, size_t index, bool windowsNames);
// Every line's file, found and measured; a line the folder cannot give is marked for the earlier archive.
PackStep MeasureMembers(const PackPlace& place, PackPlan& plan);
