// The packer's command line: its options, and the folders to pack, in order.
#pragma once

struct PackOptions {
  bool help;                  // --help or -h (and /? on Windows): the usage, and nothing packed
  bool version;               // --version: the version line, and nothing packed
  bool addNew;                // --add-new: the files the list does not name added to its end before the pack
  bool onz;                   // --onz: packed into FOLDER.onz, compressed, whatever stands
  const char* unknownOption;  // the first argument that looks like an option and is none; null for none
  char** folders;             // the arguments that are folders, in order (allocated; ReleasePackOptions)
  int folderCount;
};

// Reads `words[1]` onwards. Every argument that begins with "-" is an option until "--", after which all
// are folders. Fails only when memory runs out.
int ReadPackOptions(int wordCount, char** words, bool windows, PackOptions* options);
void ReleasePackOptions(PackOptions* options);

// The usage, for --help.
void PrintPackUsage(bool windows);
