// A member's file in the output folder: where it goes, its name read for the file calls (by a file's own
// name where a short name reached one), and the one write of a whole file, for the extraction and for
// its judgement of what stands in a folder that stood.
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract_report.h"
#include "platform_files.h"
#include "read_name.h"

// The output folder, its path's length for the path buffer's rule, and whether this run made it.
struct FolderPlace {
  OutputFolder* folder;
  size_t pathLength;
  bool made;
};

// A member's name read for the file calls, and whether that is a standing file's own name.
struct MemberFile {
  ReadName name;
  bool byOwnName;  // the own name of a file that stands, which the member reached by a short name
};

// The entry's name read both ways and judged, as its own (JudgeByOwnName may take a file's own name after).
void ReadMemberFile(const ArchiveEntry& entry, MemberFile& file);
// A name in 8.3 form with a "~" may be another name of a file that stands (Windows gives every long name a
// short one): such a member is judged, written and keyed by that file's own name, so that it never reaches
// the order list by another name, and the member whose file it replaces is told. Other names cost no call.
void JudgeByOwnName(OutputFolder* folder, MemberFile& file);
// Takes `ownName`, the own name of the file that stands at the member's short name, as JudgeByOwnName does.
void TakeOwnName(MemberFile& file, const char* ownName);

// Writes one whole file at the name's file name, or leaves what stood there as it was, and says why not;
// a file written in place of one whose ACL or attributes it could not take over is noted. The path
// buffer's rule is the archive's own bytes (which are also the name a note shows). Under `rule`, what
// stands may be left or kept, as `standing` then says, and nothing is written.
OutputResult WriteFolderFile(const FolderPlace& place, const ReadName& name, const char* bytes, uint64_t byteCount,
                             const StandingRule* rule, StandingFile* standing, ArchiveReport& report);

// What became of a member: its file written, left (it held the member's bytes; kMemberLeftOwn: bytes a
// run of this program cut short had planned and written there), no file for its name, not written (noted
// with why), or the standing file kept as the user's.
enum MemberResult {
  kMemberWritten,
  kMemberLeft,
  kMemberLeftOwn,
  kMemberHasNoFile,
  kMemberNotWritten,
  kMemberKeptStanding
};
