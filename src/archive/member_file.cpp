#include "member_file.h"

#include <cstring>

#include "folder_paths.h"
#include "member_names.h"

void ReadMemberFile(const ArchiveEntry& entry, MemberFile& file) {
  file.byOwnName = false;
  ReadNameBothWays(entry.name, entry.nameLength, kGivenEntryName, &file.name);
}

// A name in 8.3 form with a "~" may be another name of a file that stands (Windows gives every long name a
// short one): such a member is judged, written and keyed by that file's own name, so that it never reaches
// the order list by another name, and the member whose file it replaces is told. Other names cost no call.
void JudgeByOwnName(OutputFolder* folder, MemberFile& file) {
  if (!file.name.hasFileName || file.name.verdict != kNameSafe ||
      !MayHoldShortName(file.name.fileName, strlen(file.name.fileName), UsesWindowsNames())) {
    return;
  }
  char ownName[kPathBufferSize];
  if (OwnNameOf(folder, file.name.fileName, ownName, sizeof ownName) == 0) TakeOwnName(file, ownName);
}

void TakeOwnName(MemberFile& file, const char* ownName) {
  memcpy(file.name.fileName, ownName, strlen(ownName) + 1);
  file.name.systemName.made = false;  // it was the other name's
  file.byOwnName = true;
  file.name.verdict = JudgeMemberName(file.name.fileName, strlen(file.name.fileName), UsesWindowsNames());
}

// Writes one whole file at the name's file name, or leaves what stood there as it was, and says why not;
// a file written in place of one whose ACL or attributes it could not take over is noted. The path
// buffer's rule is the archive's own bytes (which are also the name a note shows). Under `rule`, what
// stands may be left or kept, as `standing` then says, and nothing is written.
OutputResult WriteFolderFile(const FolderPlace& place, const ReadName& name, const char* bytes, uint64_t byteCount,
                             const StandingRule* rule, StandingFile* standing, ArchiveReport& report) {
  if (!FitsPathBuffer(place.pathLength, name.entryNameLength)) return kOutputPathTooLong;
  OutputFile* file = nullptr;
  OutputResult result = rule != nullptr
                            ? CreateOutputFileOver(place.folder, name.fileName, name.systemName, *rule, &file, standing)
                            : CreateOutputFile(place.folder, name.fileName, name.systemName, &file);
  if (result != kOutputDone || file == nullptr) return result;
  AccessKept accessKept = OutputFileAccessKept(file);
  result = WriteOutputFile(file, bytes, byteCount);
  if (result != kOutputDone) {
    AbandonOutputFile(file);
    return result;
  }
  FinishOutputFile(file, &result);
  if (result == kOutputDone && accessKept != kAccessKept) {
    NoteNamedMember(report.accessNotes, name.entryName, name.entryNameLength, kNameSafe, false, kOutputDone,
                    accessKept);
  }
  return result;
}
