// The extractor's console: every path is an archive to unpack; the exit status is always 0.
#include "archive.h"
#include "console_front.h"

namespace {

int ExtractOne(const char* path) {
  ExtractFile(path);  // reports its own failures on the console
  return 0;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  RunOverPaths(argumentCount, arguments, ".one extractor - by Quorvin",
               "Drag and drop .one bin files onto this application", ExtractOne);
  return 0;
}
