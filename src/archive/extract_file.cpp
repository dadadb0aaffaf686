// One archive from its path to its output folder: the loading phase, then the extraction phase, with the
// image lent from one to the other and released here; then what became of it, told.
#include "archive.h"
#include "extract.h"
#include "extract_report.h"
#include "load.h"

void ExtractFile(const char* path) {
  ArchiveImage image = {nullptr, 0, 0, 0};
  ArchiveReport report = {};
  report.failure = LoadArchiveFile(path, image);
  if (report.failure == kNoFailure) report = ExtractImage(path, image);
  FreeChar(image.block, image.capacity);  // the one place the image is released
  PrintArchiveReport(report);
}
