// Unpacking again over a folder that stood: what may be the user's work there, judged once per file name
// (against the name's last member) by the record of what this program wrote there, and each member
// written over what stands by that verdict.
#pragma once

#include <cstdint>

#include "archive_image.h"
#include "folder_record.h"
#include "member_file.h"
#include "written_entries.h"

// For one entry: the last entry of its file name, where its key lies among the named members, and (kept
// at that last entry) what the name's file came to, once judged, and what the run did with it.
struct NameSlot {
  uint32_t lastOfName;
  uint32_t keyPosition;  // its place among the named members, plus one; 0 where it has none
  bool judged;
  StandingFile verdict;
  FileStamp stamp;      // of the file judged, where one stood
  bool told;            // kept, and said so
  bool writtenThisRun;  // a member of the name was written: a later one replaces this run's own file
  size_t ownName;  // where a short name reached a file that stood: its own name's place in the kept names, plus one
};

// The own names of the files that stood at members' short names, as the slots' pass asked them (each a
// call of the system, where Windows asks four), kept so that the members are written by them unasked.
struct OwnNames {
  char* text;  // one after another, each closed by a 0
  size_t filled;
  size_t capacity;
};

// Each member to be written, named and keyed once: in a folder that stood, also judged by its file's own
// name, and each name's file judged once, against its last member. Without room for the slots, each
// member is judged on its own, and no file that differs is replaced.
struct StandingFiles {
  bool judged;           // false in a folder this run made: nothing stands there to judge
  WrittenEntries named;  // the members with a file to write, keyed; the record's planned entries
  NameSlot* slots;       // one per listed entry
  OwnNames ownNames;
  bool listJudged;  // the order list, judged as a name's file is
  StandingFile listVerdict;
  FileStamp listStamp;
};

// Names and keys each member, and in a folder that stood finds each name's last member.
StandingFiles JudgeStandingFolder(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place);
void ReleaseStandingFiles(StandingFiles& standing);

// The key of an entry's file, as the slots' pass made it; null where it has none.
const char* SlotKey(const StandingFiles& standing, uint32_t entryIndex);

// In a folder that stood, each name's file (against its last member) and the order list judged by the
// record before anything is written, so that the record saved first marks as planned only what the run
// will write. A file changed after its judgement is judged again as it is written.
void JudgeStandingNames(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                        const OrderListText& orderList, const FolderRecord& record, StandingFiles& standing);
// Whether the run will write the member's file (as far as the judgement before the writing tells), or
// the list's: the record saved first marks it planned.
bool WillWriteMember(const void* standing, uint32_t entryIndex);
bool WillWriteList(const StandingFiles& standing);

// JudgeByOwnName, with the own name the slots' pass found where it found one: a file that stood before the
// run stands at that name still. A short name that reached no file then is asked again, as the run may have
// written the file it names since.
void JudgeByOwnNameOnce(OutputFolder* folder, const StandingFiles& standing, uint32_t entryIndex, MemberFile& file);

// Writes a member's file in a folder that stood by its name's judgement (a file judged replaceable is
// replaced only while it is unchanged); a name not judged before is judged now, against the last member's
// bytes. The standing file kept, or replaced as this program's own, is noted once.
MemberResult WriteOverStanding(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                               const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                               const FolderRecord& record, ArchiveReport& report, OutputResult* cause);
