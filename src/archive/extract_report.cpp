// The extractor's texts, each exactly as the console shows it.
#include "extract_report.h"

#include <cstdio>

namespace {

// The line for each failure, with the counts where it has them; null for none.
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
    case kFolderNotCreated:
      return "    Error: Could not create the output folder\n";
    case kMembersDamaged:
      return "    Error: Archive is damaged: %u of %u members were not extracted\n";
    case kMembersNotWritten:
      return "    Error: %u of %u members could not be written in full\n";
    case kOrderListNotWritten:
      return "    Error: The order list could not be written in full\n";
    case kNoFailure:
    case kOutOfMemory:
      break;
  }
  return nullptr;
}

}  // namespace

void PrintArchiveReport(const ArchiveReport& report) {
  const char* text = FailureText(report.failure);
  if (text == nullptr) return;
  if (report.failure == kMembersDamaged || report.failure == kMembersNotWritten) {
    printf(text, report.missingMembers, report.entryCount);
    if (report.orderListFailed) fputs(FailureText(kOrderListNotWritten), stdout);
  } else {
    fputs(text, stdout);
  }
}
