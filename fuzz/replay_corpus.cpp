// Runs every file of the given corpus folders through a fuzz target's check, without libFuzzer:
//   replay_corpus extract FOLDER...   archives, extracted in the sandbox
//   replay_corpus pack FOLDER...      order lists, laid out as the packer would and read back
//   replay_corpus lz11 FOLDER...      LZ11 streams, decoded within their bounds
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lz11_check.h"
#include "pack_layout_check.h"
#include "sandbox_extraction.h"

int main(int argumentCount, char** arguments) {
  if (argumentCount < 3 || (strcmp(arguments[1], "extract") != 0 && strcmp(arguments[1], "pack") != 0 &&
                            strcmp(arguments[1], "lz11") != 0)) {
    fprintf(stderr, "usage: replay_corpus extract|pack|lz11 FOLDER...\n");
    return 2;
  }
  bool pack = strcmp(arguments[1], "pack") == 0;
  bool lz11 = strcmp(arguments[1], "lz11") == 0;
  size_t replayed = 0;
  for (int argumentIndex = 2; argumentIndex < argumentCount; ++argumentIndex) {
    for (const auto& entry : std::filesystem::directory_iterator(arguments[argumentIndex])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream input(entry.path(), std::ios::binary);
      std::string contents((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
      const uint8_t* data = reinterpret_cast<const uint8_t*>(contents.data());
      if (lz11) {
        CheckLz11Decoding(data, contents.size());
      } else if (pack) {
        CheckPackLayout(data, contents.size());
      } else {
        ExtractInSandbox(data, contents.size());
      }
      ++replayed;
    }
  }
  fprintf(stderr,
          lz11   ? "replayed %zu streams, each decoded within its bounds\n"
          : pack ? "replayed %zu order lists, each read back as it was laid out\n"
                 : "replayed %zu inputs, none changed anything outside its folder\n",
          replayed);
  return replayed > 0 ? 0 : 1;
}
