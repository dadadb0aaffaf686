// One archive from its path to its output folder: the loading phase, then the extraction phase, with the
// image passed from one to the other and released by the second; then what became of it, told.
#include "archive.h"
#include "extract.h"
#include "extract_report.h"
#include "load.h"

void ExtractFile(const char* path) {
  char* image = nullptr;
  int32_t imageSize = 0;
  ArchiveReport report = {};
  report.failure = LoadArchiveFile(path, image, imageSize);
  if (report.failure == kNoFailure) report = ExtractImage(path, image, imageSize);
  PrintArchiveReport(report);
}
