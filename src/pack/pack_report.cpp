// The packer's texts, each exactly as the console shows it.
#include "pack_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "order_list.h"
#include "platform_console.h"
#include "platform_files.h"
#include "platform_names.h"
#include "warning_box.h"

namespace {

// The words before and after the name, for the failures that name one.
struct NamedText {
  const char* before;
  const char* after;
};

const char* PlainText(PackOutcome outcome) {
  switch (outcome) {
    case kNotAFolder:
      return "Not a folder";
    case kPathTooLong:
      return "Path is too long";
    case kNoOrderList:
      return "No 00_OrderList.txt in this folder";
    case kNotAPlainList:
      return "00_OrderList.txt is not a plain text list";
    case kArchiveTooBig:
      return "The archive would be too big for the extractor";
    case kCouldNotWriteArchive:
      return "Could not write the archive";
    case kOtherUsersArchive:
      return "Could not write the archive (another user's file stands there)";
    case kArchiveNotConfirmed:
      return "The archive was written, but the disk did not confirm it";
    case kCouldNotWriteList:
      return "Could not write 00_OrderList.txt";
    case kListChangedMeanwhile:
      return "00_OrderList.txt changed while the names were added; run it again";
    default:
      return nullptr;
  }
}

NamedText TextAroundName(PackOutcome outcome) {
  switch (outcome) {
    case kNotInFolder:
      return {"", " is in 00_OrderList.txt but not in the folder"};
    case kCouldNotRead:
      return {"Could not read ", ""};
    case kMayNotBePacked:
      return {"", " may not be packed"};
    case kNameTooLong:
      return {"", " is longer than 56 bytes"};
    default:
      return {nullptr, nullptr};
  }
}

const char* ReadReasonText(ReadReason reason) {
  switch (reason) {
    case kReadNoPermission:
      return "no permission";
    case kReadThroughLink:
      return "a link stands in the way";
    case kReadFolderAtName:
      return "a folder stands at its name";
    case kReadPathTooLong:
      return "the path is too long";
    case kReadFailed:
      break;
  }
  return "could not be read";
}

// After the first ten lines of a kind, one line for the rest: "    ... and N more WHAT".
void PrintHowManyMore(size_t count, const char* what) {
  if (count > kMostNamedLines) printf("    ... and %zu more %s\n", count - kMostNamedLines, what);
}

const char* NotAddedText(const NotAddedFile& file) {
  switch (file.reason) {
    case kNotAddedTooLong:
      return "longer than 56 bytes";
    case kNotAddedCodePage:
      return "the code page has no such characters";
    case kNotAddedPathTooLong:
      return "the path is too long";
    case kNotAddedByNameRule:
      break;
  }
  return RefusedNameText(file.verdict);
}

const char* ProgramName() { return UsesWindowsNames() ? "one_pack.exe" : "one_pack"; }

// The folder as it was given, as a command line takes it: quoted where it holds a space.
void PrintGivenFolder(const char* givenPath) {
  bool quoted = strchr(givenPath, ' ') != nullptr;
  if (quoted) fputs("\"", stdout);
  PrintShownName(givenPath, strlen(givenPath), true);
  if (quoted) fputs("\"", stdout);
}

// What --add-new did, first: how many names it added, and each file it did not add, with why.
void PrintAddedNames(const AddedNames& added) {
  if (added.addedCount > 0) {
    printf("    Added %zu name%s to 00_OrderList.txt\n", added.addedCount, added.addedCount == 1 ? "" : "s");
  }
  for (size_t index = 0; index < added.notAddedCount && index < kMostNamedLines; ++index) {
    fputs("    Not added: ", stdout);
    PrintShownName(added.notAdded[index].name, strlen(added.notAdded[index].name), true);
    printf(" (%s)\n", NotAddedText(added.notAdded[index]));
  }
  PrintHowManyMore(added.notAddedCount, "not added");
}

// A notice, not an error: the files the pack left out, at most ten of them by name.
void PrintUnlistedNames(char* const* names, size_t count) {
  for (size_t index = 0; index < count && index < kMostNamedLines; ++index) {
    fputs("    Not in 00_OrderList.txt, so not packed: ", stdout);
    PrintShownName(names[index], strlen(names[index]), true);
    fputs("\n", stdout);
  }
  PrintHowManyMore(count, "not in 00_OrderList.txt");
}

// The lines the earlier archive gave, the folder lacking their files: at most ten by name.
void PrintTakenNames(const PackReport& report) {
  for (size_t index = 0; index < report.taken.count && index < kMostNamedLines; ++index) {
    fputs("    Taken from ", stdout);
    PrintShownName(report.earlierName, strlen(report.earlierName), true);
    fputs(" (not in the folder): ", stdout);
    PrintShownName(report.taken.names[index].name, report.taken.names[index].nameLength, false);
    fputs("\n", stdout);
  }
  if (report.taken.count > kMostNamedLines) {
    printf("    ... and %zu more taken from ", report.taken.count - kMostNamedLines);
    PrintShownName(report.earlierName, strlen(report.earlierName), true);
    fputs("\n", stdout);
  }
}

// Why a listed file the folder lacks could not be had elsewhere either.
void PrintNotInFolderDetail(const PackReport& report) {
  if (report.notInFolder == kItsFolderMissing) {
    fputs(" (its folder ", stdout);
    PrintShownName(report.missingFolder, strlen(report.missingFolder), true);
    fputs(" does not exist)", stdout);
  } else if (report.notInFolder == kNorInEarlierArchive) {
    fputs(" (nor in ", stdout);
    PrintShownName(report.earlierName, strlen(report.earlierName), true);
    fputs(")", stdout);
  }
}

// "    Error: Could not read NAME.one (REASON), so the files above could not be taken from it".
void PrintEarlierUnread(const PackReport& report) {
  fputs("    Error: Could not read ", stdout);
  PrintShownName(report.earlierName, strlen(report.earlierName), true);
  fputs(report.earlierReason == kEarlierArchiveDamaged ? " (it is damaged)" : " (could not be read)", stdout);
  fputs(", so the files above could not be taken from it\n", stdout);
}

// What became of the archive the new one replaced, if one stood.
void PrintEarlierArchive(EarlierFile earlier, const char* archiveName, size_t archiveNameLength) {
  if (earlier == kEarlierKept) {
    fputs("    Kept the earlier archive as ", stdout);
    PrintShownName(archiveName, archiveNameLength, true);
    fputs(".bak\n", stdout);
  }
  if (earlier == kEarlierBackupStood) {
    fputs("    Replaced the earlier archive; ", stdout);
    PrintShownName(archiveName, archiveNameLength, true);
    fputs(".bak still holds the first one\n", stdout);
  }
  if (earlier == kEarlierBackupSetAside) {
    fputs("    Note: ", stdout);
    PrintShownName(archiveName, archiveNameLength, true);
    fputs(".bak was not a whole archive; it is now ", stdout);
    PrintShownName(archiveName, archiveNameLength, true);
    fputs(".bak.old, and ", stdout);
    PrintShownName(archiveName, archiveNameLength, true);
    fputs(".bak holds the earlier archive\n", stdout);
  }
}

}  // namespace

namespace {

// "    Error: NAME.bak would be too long a name; ...".
void PrintBackupNameTooLong(const PackReport& report) {
  size_t archiveNameLength = strlen(report.archiveName);
  fputs("    Error: ", stdout);
  PrintShownName(report.archiveName, archiveNameLength, true);
  fputs(report.atSetAsideName ? ".bak.old" : ".bak", stdout);
  fputs(" would be too long a name; the earlier archive is kept (rename the folder, or move ", stdout);
  PrintShownName(report.archiveName, archiveNameLength, true);
  fputs(report.atSetAsideName ? ".bak away)\n" : " away)\n", stdout);
}

// "    Error: Could not write the archive (a folder stands at stage1.one.bak)", or, where the ".bak" was
// no whole archive and could not be set aside, what stands at the ".bak.old" name.
void PrintBackupInTheWay(const PackReport& report) {
  size_t archiveNameLength = strlen(report.archiveName);
  const char* what = report.writeCause == kOutputFolderAtName  ? "a folder stands at "
                     : report.writeCause == kOutputThroughLink ? "a link stands at "
                                                               : "something stands at ";
  fputs("    Error: Could not write the archive (", stdout);
  if (report.atSetAsideName) {
    PrintShownName(report.archiveName, archiveNameLength, true);
    fputs(".bak is no whole archive, and ", stdout);
  }
  fputs(what, stdout);
  PrintShownName(report.archiveName, archiveNameLength, true);
  fputs(report.atSetAsideName ? ".bak.old; move one of them away)\n" : ".bak)\n", stdout);
}

// What a compressed archive's new size asks of the game's file list, and the other form left as it stood.
void PrintFormNotes(const PackReport& report, size_t archiveNameLength) {
  if (report.compressed && report.earlierStreamSize != 0 && report.streamSize != report.earlierStreamSize) {
    fputs("    Note: ", stdout);
    PrintShownName(report.archiveName, archiveNameLength, true);
    printf(" is now %zu bytes (it was %zu): the game's file list must say so\n", static_cast<size_t>(report.streamSize),
           static_cast<size_t>(report.earlierStreamSize));
  }
  if (report.otherFormLeft && archiveNameLength > 4) {
    fputs("    Note: ", stdout);
    PrintShownName(report.archiveName, archiveNameLength - 4, true);
    fputs(".onz stands too and was left as it is (--onz packs into it)\n", stdout);
  }
}

// The archive's own lines: written (or not confirmed), what became of the earlier one, what it lost.
void PrintArchiveWritten(const PackReport& report) {
  size_t archiveNameLength = strlen(report.archiveName);
  if (report.leftAsItIs) {
    fputs("    ", stdout);
    PrintShownName(report.archiveName, archiveNameLength, true);
    fputs(" already holds the folder; left as it is\n", stdout);
    PrintFormNotes(report, archiveNameLength);
    return;
  }
  if (report.outcome == kArchiveNotConfirmed) {
    printf("    Error: %s\n", PlainText(report.outcome));
  } else {
    fputs("    Wrote ", stdout);
    PrintShownName(report.archiveName, archiveNameLength, true);
    printf(": %zu member%s", report.memberCount, report.memberCount == 1 ? "" : "s");
    if (report.taken.entryCount > 0) printf(" (%zu from the earlier archive)", report.taken.entryCount);
    fputs("\n", stdout);
  }
  PrintEarlierArchive(report.earlier, report.archiveName, archiveNameLength);
  if (report.archiveAccess != kAccessKept) {
    fputs("    Note: ", stdout);
    PrintShownName(report.archiveName, archiveNameLength, true);
    fputs(report.archiveAccess == kAclNotKept ? " keeps its mode but not its ACL, so only its owner may open it now\n"
                                              : " keeps its mode but not its extended attributes\n",
          stdout);
  }
  PrintFormNotes(report, archiveNameLength);
}

// The notices after a pack: lines that name one file, and the files the list does not name.
void PrintPackNotices(const PackReport& report) {
  for (size_t index = 0; index < report.listedTwiceCount && index < kMostNamedLines; ++index) {
    fputs("    Listed twice: ", stdout);
    PrintShownName(report.listedTwice[index].name, report.listedTwice[index].nameLength, false);
    fputs(" (both entries get this file's bytes)\n", stdout);
  }
  PrintHowManyMore(report.listedTwiceCount, "listed twice");
  PrintUnlistedNames(report.unlisted.names, report.unlisted.count);
  if (report.unlisted.count > 0 && !report.addedNew) {
    printf("    To pack them too: %s --add-new ", ProgramName());
    PrintGivenFolder(report.givenPath);
    fputs("\n", stdout);
  }
}

// A failure's one line: plain, or around the name it names.
// Why the archive could not be written, as the extractor tells a file it could not write; null where the
// system said nothing more.
const char* WriteCauseText(OutputResult cause) {
  switch (cause) {
    case kOutputThroughLink:
      return "a link stands in the way";
    case kOutputFolderAtName:
      return "a folder stands at its name";
    case kOutputPathTooLong:
      return "the path is too long";
    case kOutputFolderMissing:
      return "its folder does not exist";
    case kOutputDiskFull:
      return "the disk is full";
    case kOutputTooBig:
      return "the file is too big for this system";
    case kOutputNoPermission:
      return "no permission";
    case kOutputReadOnly:
      return "the volume is read-only";
    case kOutputDone:
    case kOutputLeavesFolder:
    case kOutputFileAtName:
    case kOutputOtherUsersFile:
    case kOutputFailed:
      break;
  }
  return nullptr;
}

void PrintPackFailure(const PackReport& report) {
  const char* cause = report.outcome == kCouldNotWriteArchive ? WriteCauseText(report.writeCause) : nullptr;
  if (cause != nullptr) {
    printf("    Error: Could not write the archive (%s)\n", cause);
    return;
  }
  const char* plain = PlainText(report.outcome);
  if (plain != nullptr) {
    printf("    Error: %s\n", plain);
    return;
  }
  NamedText named = TextAroundName(report.outcome);
  printf("    Error: %s", named.before);
  PrintShownName(report.name, report.nameLength, false);
  if (report.outcome == kCouldNotRead) {
    printf(" (%s)\n", ReadReasonText(report.readReason));
    return;
  }
  fputs(named.after, stdout);
  if (report.outcome == kNotInFolder) PrintNotInFolderDetail(report);
  fputs("\n", stdout);
}

}  // namespace

void PrintPackReport(const PackReport& report) {
  PrintAddedNames(report.added);
  bool written = report.outcome == kPacked || report.outcome == kArchiveNotConfirmed;
  if (written || report.outcome == kCouldNotReadEarlier) PrintTakenNames(report);
  if (report.outcome == kCouldNotReadEarlier) {
    PrintEarlierUnread(report);
  } else if (report.outcome == kNoOrderList) {
    printf("    Error: No 00_OrderList.txt in this folder (%s --add-new ", ProgramName());
    PrintGivenFolder(report.givenPath);
    fputs(" makes one)\n", stdout);
  } else if (report.outcome == kBackupNameTooLong) {
    PrintBackupNameTooLong(report);
  } else if (report.outcome == kBackupInTheWay) {
    PrintBackupInTheWay(report);
  } else if (written) {
    PrintArchiveWritten(report);
    PrintPackNotices(report);
  } else if (report.outcome == kPackOutOfMemory) {
    ShowOutOfMemoryBox();  // after the folder's line
  } else {
    PrintPackFailure(report);
  }
}

void ReleaseNameList(NameList& list) {
  for (size_t index = 0; index < list.count; ++index) free(list.names[index]);
  free(list.names);
  list = {};
}
