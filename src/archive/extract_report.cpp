// The extractor's texts, each exactly as the console shows it.
#include "extract_report.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform_console.h"

namespace {

// The line for each failure before any member was written; null for none.
const char* FailureText(ArchiveFailure failure) {
  switch (failure) {
    case kCouldNotOpen:
      return "    Error: Could not open file\n";
    case kNotAnArchive:
      return "    Error: Doesn't appear to be a valid .one file\n";
    case kTooLarge:
      return "    Error: File is too large (2 GiB or more)\n";
    case kReadFailed:
      return "    Error: Could not read the whole file\n";
    case kEndsInsideHeader:
      return "    Error: Archive is damaged: it ends inside its header\n";
    case kPathTooLong:
      return "    Error: Path is too long\n";
    case kOtherUsersFolder:
      return "    Error: Could not create the output folder (another user's folder stands there)\n";
    case kArchiveNamesItsFolder:
      return "    Error: Could not create the output folder (it would be the archive's own name)\n";
    case kNoFailure:
    case kOutOfMemory:
    case kFolderNotCreated:
    case kMembersDoNotFit:
      break;
  }
  return nullptr;
}

const char* CauseText(OutputResult cause) {
  switch (cause) {
    case kOutputLeavesFolder:
      return "it would leave the folder";
    case kOutputPathTooLong:
      return "the path is too long";
    case kOutputFolderMissing:
      return "its folder does not exist";
    case kOutputThroughLink:
      return "a link stands in the way";
    case kOutputFolderAtName:
      return "a folder stands at its name";
    case kOutputFileAtName:
      return "a file stands there";
    case kOutputDiskFull:
      return "the disk is full";
    case kOutputTooBig:
      return "the file is too big for this system";
    case kOutputOtherUsersFile:
      return "another user's file stands there";
    case kOutputNoPermission:
      return "no permission";
    case kOutputReadOnly:
      return "the volume is read-only";
    case kOutputDone:
    case kOutputFailed:
      break;
  }
  return "could not be written";
}

const char* ReasonText(const NamedMember& member) {
  if (member.verdict != kNameSafe) return RefusedNameText(member.verdict);
  if (member.noSuchCharacters) return "the code page has no such characters";
  return CauseText(member.cause);
}

// "    WHAT: NAME (REASON)" for each named member, then "    ... and N more not WHAT".
void PrintNamedMembers(const NamedMembers& members, const char* what, const char* reason) {
  uint32_t named = members.count < kMostNamedMembers ? members.count : kMostNamedMembers;
  for (uint32_t index = 0; index < named; ++index) {
    printf("    Not %s: ", what);
    PrintShownName(members.first[index].name, members.first[index].nameLength, false);
    printf(" (%s)\n", reason != nullptr ? reason : ReasonText(members.first[index]));
  }
  if (members.count > named) printf("    ... and %u more not %s\n", members.count - named, what);
}

// "    Note: NAME keeps its mode but not ..." for each file that could not take over all of the one it
// replaced, then "    ... and N more notes".
void PrintAccessNotes(const NamedMembers& notes) {
  uint32_t named = notes.count < kMostNamedMembers ? notes.count : kMostNamedMembers;
  for (uint32_t index = 0; index < named; ++index) {
    fputs("    Note: ", stdout);
    PrintShownName(notes.first[index].name, notes.first[index].nameLength, false);
    fputs(notes.first[index].accessKept == kAclNotKept
              ? " keeps its mode but not its ACL, so only its owner may open it now\n"
              : " keeps its mode but not its extended attributes\n",
          stdout);
  }
  if (notes.count > named) printf("    ... and %u more notes\n", notes.count - named);
}

// A size in decimal units, as df -H gives it: GB with one decimal, MB below 1 GB; rounded up or down.
void FormatDiskSize(uint64_t bytes, bool roundUp, char* text, size_t capacity) {
  bool gigabytes = bytes >= 1000000000u;
  uint64_t tenth = gigabytes ? 100000000u : 100000u;
  uint64_t tenths = bytes / tenth + (roundUp && bytes % tenth != 0 ? 1 : 0);
  snprintf(text, capacity, "%" PRIu64 ".%u %s", tenths / 10, static_cast<unsigned>(tenths % 10),
           gigabytes ? "GB" : "MB");
}

// The need rounded up and the room rounded down, so that the line never shows the need as fitting.
void PrintMembersDoNotFit(const ArchiveReport& report) {
  char needed[32];
  char room[32];
  FormatDiskSize(report.neededBytes, true, needed, sizeof needed);
  FormatDiskSize(report.freeBytes, false, room, sizeof room);
  printf("    Error: The members need %s and the disk has %s free\n", needed, room);
}

// "    To write them, make these folders in FOLDER and unpack again: tex, snd" where members were not
// written for want of a folder.
void PrintMissingFolders(const ArchiveReport& report) {
  const MissingFolders& missing = report.missingFolders;
  if (missing.count == 0) return;
  fputs("    To write them, make these folders in ", stdout);
  PrintShownName(report.folderName, strlen(report.folderName), true);
  fputs(" and unpack again: ", stdout);
  for (uint32_t index = 0; index < missing.count; ++index) {
    if (index > 0) fputs(", ", stdout);
    PrintShownName(missing.names[index], strlen(missing.names[index]), true);
  }
  fputs(missing.more ? ", ...\n" : "\n", stdout);
}

// "    Kept the file that stands: NAME (...)" for each file kept, then "    ... and N more kept", then
// how to have every member anew.
void PrintKeptFiles(const ArchiveReport& report) {
  const NamedMembers& kept = report.keptStanding;
  if (kept.count == 0) return;
  uint32_t named = kept.count < kMostNamedMembers ? kept.count : kMostNamedMembers;
  for (uint32_t index = 0; index < named; ++index) {
    fputs("    Kept the file that stands: ", stdout);
    PrintShownName(kept.first[index].name, kept.first[index].nameLength, false);
    fputs(" (it differs from the archive's; delete it to unpack it again)\n", stdout);
  }
  if (kept.count > named) printf("    ... and %u more kept\n", kept.count - named);
  fputs("    To unpack every member anew, move ", stdout);
  PrintShownName(report.folderName, strlen(report.folderName), true);
  fputs(" away and unpack again\n", stdout);
}

// "    Replaced from the archive: NAME" for each file that differed and held what this program last
// wrote there, then "    ... and N more replaced": the one road on which other bytes are written over.
void PrintReplacedFiles(const NamedMembers& replaced) {
  uint32_t named = replaced.count < kMostNamedMembers ? replaced.count : kMostNamedMembers;
  for (uint32_t index = 0; index < named; ++index) {
    fputs("    Replaced from the archive: ", stdout);
    PrintShownName(replaced.first[index].name, replaced.first[index].nameLength, false);
    fputs("\n", stdout);
  }
  if (replaced.count > named) printf("    ... and %u more replaced\n", replaced.count - named);
}

// Why a record that stood was passed over; null where it was used, or none stood.
const char* RecordPassedOverText(RecordFound found) {
  switch (found) {
    case kRecordBroken:
      return "it is damaged";
    case kRecordOfOtherVersion:
      return "it is of another version";
    case kRecordTooLong:
      return "it is too long";
    case kRecordNotOwn:
      return "it is not a file of yours";
    case kRecordNotRead:
      return "it could not be read";
    case kRecordNotLooked:
    case kRecordUsed:
    case kRecordMissing:
      break;
  }
  return nullptr;
}

// What the record of the folder came to, where it was not simply used and saved: none stood while a
// file was kept, it was passed over, or it could not be saved.
void PrintRecordNotes(const ArchiveReport& report) {
  const char* passedOver = RecordPassedOverText(report.recordFound);
  if (report.recordFound == kRecordMissing && report.keptStanding.count > 0) {
    fputs("    Note: ", stdout);
    PrintShownName(report.folderName, strlen(report.folderName), true);
    fputs(" holds no record of what this program wrote there, so every file that differs was kept\n", stdout);
  } else if (passedOver != nullptr) {
    fputs("    Note: the record in ", stdout);
    PrintShownName(report.folderName, strlen(report.folderName), true);
    printf(" of what this program wrote there was passed over (%s), so every file that differs was kept\n", passedOver);
  }
  if (report.recordNotSaved) {
    fputs("    Note: the record in ", stdout);
    PrintShownName(report.folderName, strlen(report.folderName), true);
    printf(
        " of what this program wrote there could not be saved (%s), so unpacking again will keep every "
        "file that differs\n",
        CauseText(report.recordCause));
  }
}

}  // namespace

void NoteNamedMember(NamedMembers& members, const char* name, size_t nameLength, NameVerdict verdict,
                     bool noSuchCharacters, OutputResult cause, AccessKept accessKept) {
  if (members.count < kMostNamedMembers) {
    NamedMember& member = members.first[members.count];
    member.nameLength = nameLength < sizeof member.name ? nameLength : sizeof member.name;
    memcpy(member.name, name, member.nameLength);
    member.verdict = verdict;
    member.noSuchCharacters = noSuchCharacters;
    member.cause = cause;
    member.accessKept = accessKept;
  }
  ++members.count;
}

void PrintArchiveReport(const ArchiveReport& report) {
  const char* text = FailureText(report.failure);
  if (text != nullptr) {
    fputs(text, stdout);
    return;
  }
  if (report.failure == kMembersDoNotFit) PrintMembersDoNotFit(report);
  if (report.failure == kFolderNotCreated) {
    // On Windows a cut that Windows resolves to the archive's own folder, or one above it, leaves it.
    bool above = report.folderCause == kOutputLeavesFolder;
    printf("    Error: Could not create the output folder (%s)\n",
           above ? "it would be the archive's own folder or one above" : CauseText(report.folderCause));
  }
  if (report.failure != kNoFailure) return;
  if (report.damagedMembers > 0) {
    printf("    Error: Archive is damaged: %u of %u members were not extracted\n", report.damagedMembers,
           report.entryCount);
  }
  if (report.unwritten.count > 0) {
    printf("    Error: %u of %u members were not written\n", report.unwritten.count, report.entryCount);
  }
  if (report.orderListFailed) fputs("    Error: The order list could not be written in full\n", stdout);
  PrintNamedMembers(report.unwritten, "written", nullptr);
  PrintMissingFolders(report);
  PrintNamedMembers(report.notKept, "kept", "a later member names the same file");
  PrintReplacedFiles(report.replacedStanding);
  PrintKeptFiles(report);
  PrintRecordNotes(report);
  PrintAccessNotes(report.accessNotes);
}
