// The console front end: one pass over the dropped or typed archive paths, then hold the console open
// so that a window opened by the desktop shell stays readable.
#include <cstdio>

#include "archive.h"
#include "platform.h"

int main(int argumentCount, char** arguments) {
  PrepareProcess();
  char** paths = ProgramArguments(&argumentCount, arguments);
  printf(".one extractor - by Quorvin\n");
  if (argumentCount <= 1) {
    printf("\n -> Drag and drop .one bin files onto this application\n");
  } else {
    for (int argumentIndex = 1; argumentIndex < argumentCount; ++argumentIndex) {
      printf("\n -> ");
      PrintPath(paths[argumentIndex]);
      printf("\n");
      ExtractFile(paths[argumentIndex]);
    }
  }
  FreeProgramArguments(paths, arguments);
  printf("\nPress enter key to exit...\n");
  fflush(stdout);  // the prompt must be seen before the wait, on a pipe too
  fflush(stdin);
  getchar();
  return 0;
}
