// The packer's console front end, in the extractor's form: one pass over the dropped or typed folders,
// then hold the console open.
#include <cstdio>

#include "pack_folder.h"
#include "platform.h"

int main(int argumentCount, char** arguments) {
  PrepareProcess();
  char** paths = ProgramArguments(&argumentCount, arguments);
  printf(".one packer\n");
  int failures = 0;
  if (argumentCount <= 1) {
    printf("\n -> Drag and drop extracted folders onto this application\n");
  } else {
    for (int argumentIndex = 1; argumentIndex < argumentCount; ++argumentIndex) {
      printf("\n -> ");
      PrintPath(paths[argumentIndex]);
      printf("\n");
      failures += PackFolder(paths[argumentIndex]);
    }
  }
  FreeProgramArguments(paths, arguments);
  printf("\nPress enter key to exit...\n");
  fflush(stdout);
  fflush(stdin);
  getchar();
  return failures == 0 ? 0 : 1;
}
