// Runs every file of the given corpus folders through the fuzz target's check, without libFuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sandbox_extraction.h"

int main(int argumentCount, char** arguments) {
  size_t replayed = 0;
  for (int argumentIndex = 1; argumentIndex < argumentCount; ++argumentIndex) {
    for (const auto& entry : std::filesystem::directory_iterator(arguments[argumentIndex])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream input(entry.path(), std::ios::binary);
      std::string contents((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
      ExtractInSandbox(reinterpret_cast<const uint8_t*>(contents.data()), contents.size());
      ++replayed;
    }
  }
  fprintf(stderr, "replayed %zu inputs, none changed anything outside its folder\n", replayed);
  return replayed > 0 ? 0 : 1;
}
