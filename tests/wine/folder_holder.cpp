// Holds an output folder as a run of the extractor holds it, through the platform's own call, until a
// line comes on standard input: for the test that a second run into the folder waits.
//   folder_holder FOLDER ARCHIVE
#include <cstdio>

#include "platform_files.h"

int main(int argc, char** argv) {
  OutputFolder* folder = nullptr;
  if (argc != 3 || OpenOutputFolder(argv[1], argv[2], &folder) != kOutputDone) return 2;
  if (HoldOutputFolder(folder) != 0) return 3;
  puts("held");
  fflush(stdout);
  getchar();
  CloseOutputFolder(folder);
  return 0;
}
