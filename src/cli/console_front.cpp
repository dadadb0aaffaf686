#include "console_front.h"

#include <cstdio>

#include "platform_console.h"

int RunOverPaths(int argumentCount, char** arguments, const char* title, const char* hint,
                 int (*job)(const char* path)) {
  PrepareProcess();
  char** paths = ProgramArguments(&argumentCount, arguments);
  printf("%s\n", title);
  int failures = 0;
  if (argumentCount <= 1) {
    printf("\n -> %s\n", hint);
  } else {
    for (int argumentIndex = 1; argumentIndex < argumentCount; ++argumentIndex) {
      printf("\n -> ");
      PrintPath(paths[argumentIndex]);
      printf("\n");
      failures += job(paths[argumentIndex]) != 0 ? 1 : 0;
    }
  }
  FreeProgramArguments(paths, arguments);
  printf("\nPress enter key to exit...\n");
  fflush(stdout);  // the prompt must be seen before the wait, on a pipe too
  fflush(stdin);
  getchar();
  return failures;
}
