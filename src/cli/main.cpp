// The extractor's console: every argument is an archive to unpack (it takes no options); the exit status
// is always 0.
#include "archive.h"
#include "console_front.h"
#include "platform_console.h"

namespace {

int ExtractOne(void* context, const char* path) {
  (void)context;
  ExtractFile(path);  // reports its own failures on the console
  return 0;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  PrepareProcess();
  char** words = ProgramArguments(&argumentCount, arguments);
  RunOverPaths(argumentCount > 1 ? argumentCount - 1 : 0, words + 1, ".one extractor - by Quorvin",
               "Drag and drop .one bin files onto this application", ExtractOne, nullptr);
  FreeProgramArguments(words, arguments);
  return 0;
}
