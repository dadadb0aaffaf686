// The packer's console, in the extractor's form: every path is a folder to pack; the exit status is 0
// only when every folder was packed.
#include "console_front.h"
#include "pack_folder.h"

int main(int argumentCount, char** arguments) {
  int failures = RunOverPaths(argumentCount, arguments, ".one packer",
                              "Drag and drop extracted folders onto this application", PackFolder);
  return failures == 0 ? 0 : 1;
}
