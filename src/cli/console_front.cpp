#include "console_front.h"

#include <cstdio>

#include "platform_console.h"
#include "platform_files.h"

int RunOverPaths(int pathCount, char** paths, const char* title, const char* hint,
                 int (*job)(void* context, const char* path), void* context) {
  printf("%s\n", title);
  int failures = 0;
  if (pathCount <= 0) {
    printf("\n -> %s\n", hint);
  } else {
    for (int pathIndex = 0; pathIndex < pathCount; ++pathIndex) {
      printf("\n -> ");
      PrintPath(paths[pathIndex]);
      printf("\n");
      // At the longest command line Windows passes, the last item is cut, whatever its cut path names
      // (stage10.one cut to stage1 names another folder): it is never opened, and the rest of the list
      // is what to send again.
      bool cutByWindows = pathIndex > 0 && pathIndex == pathCount - 1 && LastArgumentMayBeCut();
      if (cutByWindows) {
        printf("    Error: Windows cut the list after %d items; send the rest again\n", pathIndex);
        ++failures;
        continue;
      }
      failures += job(context, paths[pathIndex]) != 0 ? 1 : 0;
    }
  }
  printf("\nPress enter key to exit...\n");
  fflush(stdout);  // the prompt must be seen before the wait, on a pipe too
  fflush(stdin);
  getchar();
  return failures;
}
