/*
 * Sorts the argument words into flags and folders in a single pass, printing nothing and leaving
 * the caller to act on help, version or an unknown option. The folder array and unknownOption hold
 * the caller's own pointers, not copies, so the words must outlive the options. Releasing frees
 * the array alone.
 */
#include "pack_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int ReadPackOptions(int wordCount, char** words, bool windows, PackOptions* options) {
  *options = {};
  // Room for every word, so the loop needs no growth check; at least one slot, because malloc(0)
  // may return null and would pass for a lack of memory.
  options->folders = static_cast<char**>(malloc(sizeof(char*) * (wordCount > 0 ? static_cast<size_t>(wordCount) : 1)));
  if (options->folders == nullptr) return 1;
  bool optionsEnded = false;
  for (int index = 1; index < wordCount; ++index) {
    const char* word = words[index];
    // After "--", a word such as "-old" is a folder. A lone "-" before it counts as an option and
    // ends up unknown.
    bool isOption = !optionsEnded && (word[0] == '-' || (windows && strcmp(word, "/?") == 0));
    if (!isOption) {
      options->folders[options->folderCount++] = words[index];
    } else if (strcmp(word, "--") == 0) {
      optionsEnded = true;
    } else if (strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0 || strcmp(word, "/?") == 0) {
      // Off Windows "/?" never gets here, as it was already taken for a folder path.
      options->help = true;
    } else if (strcmp(word, "--version") == 0) {
      options->version = true;
    } else if (strcmp(word, "--add-new") == 0) {
      options->addNew = true;
    } else if (strcmp(word, "--onz") == 0) {
      options->onz = true;
    } else if (options->unknownOption == nullptr) {
      options->unknownOption = word;
    }
  }
  return 0;
}

void ReleasePackOptions(PackOptions* options) {
  free(options->folders);
  options->folders = nullptr;
}

void PrintPackUsage(bool windows) {
  const char* program = windows ? "one_pack.exe" : "one_pack";
  printf("Usage: %s [--add-new] [--onz] FOLDER...\n", program);
  printf("Packs each extracted FOLDER into FOLDER.one beside it: the files its 00_OrderList.txt names, in\n");
  printf("that order; into FOLDER.onz, compressed as the Wii's games ship them, where that alone stands.\n");
  printf("Folders may also be dropped onto the program.\n\n");
  const char* const options[][2] = {
      {"--add-new", "first add to the end of 00_OrderList.txt the files it does not name (or make it)"},
      {"--onz", "pack into FOLDER.onz, compressed, whatever stands"},
      {windows ? "--help, -h, /?" : "--help, -h", "show this and exit"},
      {"--version", "show the version and exit"},
      {"--", "take every argument after it as a folder, even one that begins with -"},
  };
  // The longest label, "--help, -h, /?", has 14 characters, so 16 columns keep two spaces before
  // the text.
  for (const auto& option : options) printf("  %-16s%s\n", option[0], option[1]);
  printf("\nThe exit status is 0 when every folder was packed, 1 when one was not, 2 for an unknown option.\n");
}
