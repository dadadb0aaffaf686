// The packer's console, in the extractor's form: every folder argument is a folder to pack; the exit
// status is 0 only when every folder was packed. Its options are read first: --help and --version print
// and end the run; an unknown one ends it before anything is packed.
#include <cstdio>

#include "console_front.h"
#include "pack_folder.h"
#include "pack_options.h"
#include "platform_console.h"
#include "platform_names.h"

#ifndef ONE_VERSION
#define ONE_VERSION "unknown"
#endif

namespace {

const char kTitle[] = ".one packer";
const int kUnknownOptionStatus = 2;

int PackOne(void* context, const char* path) {
  const PackOptions* options = static_cast<const PackOptions*>(context);
  return PackFolder(path, options->addNew, options->onz);
}

// What the options alone decide: the usage, the version, or an unknown option; -1 where the run goes on.
int AnswerOptions(const PackOptions& options, bool windows) {
  if (options.unknownOption != nullptr) {
    printf("%s\n    Error: Unknown option ", kTitle);
    PrintPath(options.unknownOption);
    printf(" (%s --help lists them)\n", windows ? "one_pack.exe" : "one_pack");
    return kUnknownOptionStatus;
  }
  if (options.help) {
    PrintPackUsage(windows);
    return 0;
  }
  if (options.version) {
    printf("one_pack %s\n", ONE_VERSION);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  PrepareProcess();
  char** words = ProgramArguments(&argumentCount, arguments);
  bool windows = UsesWindowsNames();
  PackOptions options = {};
  int status = 1;
  if (ReadPackOptions(argumentCount, words, windows, &options) == 0) {
    status = AnswerOptions(options, windows);
    if (status < 0) {
      int failures = RunOverPaths(options.folderCount, options.folders, kTitle,
                                  "Drag and drop extracted folders onto this application", PackOne, &options);
      status = failures == 0 ? 0 : 1;
    }
  }
  fflush(stdout);
  ReleasePackOptions(&options);
  FreeProgramArguments(words, arguments);
  return status;
}
