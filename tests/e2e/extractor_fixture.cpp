#include "extractor_fixture.h"

std::string ExpectedConsole(const std::vector<std::pair<std::string, std::string>>& archives) {
  std::string text = ".one extractor - by Quorvin\n";
  if (archives.empty()) text += "\n -> Drag and drop .one bin files onto this application\n";
  for (const auto& archive : archives) {
    text += "\n -> " + archive.first + "\n";
    if (!archive.second.empty()) text += "    Error: " + archive.second + "\n";
  }
  text += "\nPress enter key to exit...\n";
  return ConsoleText(text);
}
