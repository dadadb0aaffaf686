// The packer's texts, each exactly as the console shows it.
#include "pack_report.h"

#include <cstdio>
#include <cstring>

#include "memory_warning.h"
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
    case kCouldNotWriteList:
      return "Could not write 00_OrderList.txt";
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

const size_t kLongestShownName = 200;
const size_t kMostUnlistedLines = 10;

// After the first ten lines of a kind, one line for the rest: "    ... and N more WHAT".
void PrintHowManyMore(size_t count, const char* what) {
  if (count > kMostUnlistedLines) printf("    ... and %zu more %s\n", count - kMostUnlistedLines, what);
}

// How many bytes of the whole UTF-8 character that starts at `name[index]`, within `length`; 0 where
// none starts there.
size_t Utf8CharacterAt(const char* name, size_t length, size_t index) {
  unsigned char lead = static_cast<unsigned char>(name[index]);
  size_t width = lead < 0x80                    ? 1
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : 0;
  return width > 0 && index + width <= length && IsUtf8(name + index, width) ? width : 0;
}

// The name so that a person can read it: a control byte, a space at its end, and on POSIX a byte that
// is no part of a UTF-8 character, as \xNN; a name longer than 200 bytes cut there, at a character's end,
// with "...". The console's own conversion of the characters comes after: a listed name is read as a
// member name, a file's name below the folder is UTF-8.
void PrintReadableName(const char* name, size_t nameLength, bool utf8) {
  size_t shownLength = utf8 ? Utf8CutBefore(name, nameLength, kLongestShownName)
                            : MemberNameCutBefore(name, nameLength, kLongestShownName);
  bool bytesAreUtf8 = !UsesWindowsNames();  // on Windows a member name is the code page's
  char shown[kLongestShownName * 4 + 1];
  size_t filled = 0;
  for (size_t index = 0; index < shownLength; ++index) {
    unsigned char byte = static_cast<unsigned char>(name[index]);
    bool endingSpace = byte == ' ' && index + 1 == nameLength;
    size_t width = bytesAreUtf8 && byte >= 0x80 ? Utf8CharacterAt(name, shownLength, index) : 1;
    if (byte < 0x20 || byte == 0x7F || endingSpace || width == 0) {
      filled += static_cast<size_t>(snprintf(shown + filled, sizeof shown - filled, "\\x%02X", byte));
      continue;
    }
    memcpy(shown + filled, name + index, width);
    filled += width;
    index += width - 1;
  }
  shown[filled] = 0;
  if (utf8) {
    PrintPath(shown);  // on a Windows console in its own characters
  } else {
    PrintMemberName(shown, filled);
  }
  if (shownLength < nameLength) fputs("...", stdout);
}

const char* NotAddedText(NotAddedReason reason) {
  switch (reason) {
    case kNotAddedTooLong:
      return "longer than 56 bytes";
    case kNotAddedCodePage:
      return "the code page has no such characters";
    case kNotAddedLineEnd:
      return "its name holds a line end";
    case kNotAddedLeavesFolder:
      return "it would leave the folder";
    case kNotAddedDevice:
      return "a Windows device name";
    case kNotAddedOrderList:
      return "it names the order list";
    case kNotAddedWindowsName:
      return "Windows cannot hold this name";
    case kNotAddedPathTooLong:
      return "the path is too long";
  }
  return "";
}

const char* ProgramName() { return UsesWindowsNames() ? "one_pack.exe" : "one_pack"; }

// The folder as it was given, as a command line takes it: quoted where it holds a space.
void PrintGivenFolder(const char* givenPath) {
  bool quoted = strchr(givenPath, ' ') != nullptr;
  if (quoted) fputs("\"", stdout);
  PrintReadableName(givenPath, strlen(givenPath), true);
  if (quoted) fputs("\"", stdout);
}

// What --add-new did, first: how many names it added, and each file it did not add, with why.
void PrintAddedNames(const AddedNames& added) {
  if (added.addedCount > 0) {
    printf("    Added %zu name%s to 00_OrderList.txt\n", added.addedCount, added.addedCount == 1 ? "" : "s");
  }
  for (size_t index = 0; index < added.notAddedCount && index < kMostUnlistedLines; ++index) {
    fputs("    Not added: ", stdout);
    PrintReadableName(added.notAdded[index].name, strlen(added.notAdded[index].name), true);
    printf(" (%s)\n", NotAddedText(added.notAdded[index].reason));
  }
  PrintHowManyMore(added.notAddedCount, "not added");
}

// A notice, not an error: the files the pack left out, at most ten of them by name.
void PrintUnlistedNames(char* const* names, size_t count) {
  for (size_t index = 0; index < count && index < kMostUnlistedLines; ++index) {
    fputs("    Not in 00_OrderList.txt, so not packed: ", stdout);
    PrintReadableName(names[index], strlen(names[index]), true);
    fputs("\n", stdout);
  }
  PrintHowManyMore(count, "not in 00_OrderList.txt");
}

}  // namespace

void PrintPackReport(const PackReport& report) {
  PrintAddedNames(report.added);
  if (report.outcome == kNoOrderList) {
    printf("    Error: No 00_OrderList.txt in this folder (%s --add-new ", ProgramName());
    PrintGivenFolder(report.givenPath);
    fputs(" makes one)\n", stdout);
    return;
  }
  if (report.outcome == kPacked) {
    size_t archiveNameLength = strlen(report.archiveName);
    fputs("    Wrote ", stdout);
    PrintReadableName(report.archiveName, archiveNameLength, true);
    printf(": %zu member%s\n", report.memberCount, report.memberCount == 1 ? "" : "s");
    if (report.earlier == kEarlierKept) {
      fputs("    Kept the earlier archive as ", stdout);
      PrintReadableName(report.archiveName, archiveNameLength, true);
      fputs(".bak\n", stdout);
    }
    if (report.earlier == kEarlierBackupStood) {
      fputs("    Replaced the earlier archive; ", stdout);
      PrintReadableName(report.archiveName, archiveNameLength, true);
      fputs(".bak still holds the first one\n", stdout);
    }
    for (size_t index = 0; index < report.listedTwiceCount && index < kMostUnlistedLines; ++index) {
      fputs("    Listed twice: ", stdout);
      PrintReadableName(report.listedTwice[index].name, report.listedTwice[index].nameLength, false);
      fputs(" (both entries get this file's bytes)\n", stdout);
    }
    PrintHowManyMore(report.listedTwiceCount, "listed twice");
    PrintUnlistedNames(report.unlistedNames, report.unlistedCount);
    if (report.unlistedCount > 0 && !report.addedNew) {
      printf("    To pack them too: %s --add-new ", ProgramName());
      PrintGivenFolder(report.givenPath);
      fputs("\n", stdout);
    }
    return;
  }
  if (report.outcome == kPackOutOfMemory) {
    fflush(stdout);  // the folder's line comes before the box
    ShowWarningBox(kOutOfMemoryText, kOutOfMemoryCaption);
    return;
  }
  const char* plain = PlainText(report.outcome);
  if (plain != nullptr) {
    printf("    Error: %s\n", plain);
    return;
  }
  NamedText named = TextAroundName(report.outcome);
  printf("    Error: %s", named.before);
  PrintReadableName(report.name, report.nameLength, false);
  if (report.outcome == kCouldNotRead) {
    printf(" (%s)\n", ReadReasonText(report.readReason));
  } else {
    printf("%s\n", named.after);
  }
}
