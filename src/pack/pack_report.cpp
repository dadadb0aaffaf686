// The packer's texts, each exactly as the console shows it.
#include "pack_report.h"

#include <cstdio>

#include "memory_warning.h"
#include "platform_console.h"
#include "warning_box.h"

namespace {

// The words before and after the name, for the failures that name one.
struct NamedText {
  const char* before;
  const char* after;
};

const char* PlainText(PackFailure failure) {
  switch (failure) {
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
    default:
      return nullptr;
  }
}

NamedText TextAroundName(PackFailure failure) {
  switch (failure) {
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

}  // namespace

void PrintPackReport(const PackReport& report) {
  if (report.failure == kPacked) {
    if (report.earlier == kEarlierKept) printf("    Kept the earlier archive as %s.bak\n", report.archiveName);
    if (report.earlier == kEarlierBackupStood) {
      printf("    Replaced the earlier archive; %s.bak still holds the first one\n", report.archiveName);
    }
    return;
  }
  if (report.failure == kPackOutOfMemory) {
    fflush(stdout);  // the folder's line comes before the box
    ShowWarningBox(kOutOfMemoryText, kOutOfMemoryCaption);
    return;
  }
  const char* plain = PlainText(report.failure);
  if (plain != nullptr) {
    printf("    Error: %s\n", plain);
    return;
  }
  NamedText named = TextAroundName(report.failure);
  printf("    Error: %s", named.before);
  PrintMemberName(report.name, report.nameLength);  // on a Windows console in its own characters
  printf("%s\n", named.after);
}
