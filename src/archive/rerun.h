// Unpacking again over a folder that stood: what may be the user's work there, judged once per file name
// (against the name's last member), and each member written over what stands by that verdict.
#pragma once

#include <cstdint>

#include "archive_image.h"
#include "member_file.h"
#include "order_list.h"

// For one entry in a folder that stood: the last entry of its file name, and (kept at that last entry)
// what the name's file came to, once judged.
struct NameSlot {
  uint32_t lastOfName;
  bool judged;
  StandingFile verdict;
  size_t ownName;  // where a short name reached a file that stood: its own name's place in the kept names, plus one
};

// The own names of the files that stood at members' short names, as the slots' pass asked them (each a
// call of the system, where Windows asks four), kept so that the members are written by them unasked.
struct OwnNames {
  char* text;  // one after another, each closed by a 0
  size_t filled;
  size_t capacity;
};

// In a folder that stood already, what may be the user's work: a file at a member's name that differs
// from the member is replaced only when the standing order list is this archive's own, the archive
// changed since that list was written, and the file did not. Each name is judged once, against its last
// member, and the verdict holds for every member of that name. Without room for the slots, each member
// is judged on its own, and no file that differs is replaced.
struct StandingFiles {
  bool judged;        // false in a folder this run made: nothing stands there to judge
  StandingFile list;  // what the standing order list is to this archive's
  int64_t listModified;
  bool replacesDiffering;
  NameSlot* slots;  // one per listed entry
  OwnNames ownNames;
};

// In a folder that stood, the standing order list against this archive's (one read, only where the
// sizes match), and the slots that judge each name once; nothing is asked in a folder this run made.
StandingFiles JudgeStandingFolder(const ArchiveImage& image, uint32_t listedEntries, const FolderPlace& place,
                                  const OrderListText& orderList);
void ReleaseStandingFiles(StandingFiles& standing);

// JudgeByOwnName, with the own name the slots' pass found where it found one: a file that stood before the
// run stands at that name still. A short name that reached no file then is asked again, as the run may have
// written the file it names since.
void JudgeByOwnNameOnce(OutputFolder* folder, const StandingFiles& standing, uint32_t entryIndex, MemberFile& file);

// Writes a member's file in a folder that stood: the first member of its name is judged against the last
// one's bytes, and what that came to holds for the others; the standing file kept is noted once.
MemberResult WriteOverStanding(const ArchiveImage& image, const ArchiveEntry& entry, uint32_t entryIndex,
                               const MemberFile& file, const FolderPlace& place, StandingFiles& standing,
                               ArchiveReport& report, OutputResult* cause);
