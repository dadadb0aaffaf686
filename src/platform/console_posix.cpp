// The process and its console on POSIX: arguments are byte strings already.
#include <csignal>
#include <cstdio>

#include "platform_console.h"

char** ProgramArguments(int* argumentCount, char** arguments) {
  (void)argumentCount;
  return arguments;
}

void FreeProgramArguments(char** programArguments, char** arguments) {
  (void)programArguments;
  (void)arguments;
}

void PrintPath(const char* path) { fputs(path, stdout); }

void PrintMemberName(const char* name, size_t nameLength) { fwrite(name, 1, nameLength, stdout); }

void PrepareProcess() { signal(SIGXFSZ, SIG_IGN); }

bool LastArgumentMayBeCut() { return false; }  // the system passes every argument whole, or runs nothing
