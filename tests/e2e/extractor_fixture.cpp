#include "extractor_fixture.h"

std::string ProgramConsole(const std::string& title, const std::string& hint,
                           const std::vector<std::pair<std::string, std::string>>& runs) {
  std::string text = title + "\n";
  if (runs.empty()) text += "\n -> " + hint + "\n";
  for (const auto& run : runs) {
    text += "\n -> " + run.first + "\n";
    if (!run.second.empty()) text += "    " + run.second + "\n";
  }
  text += "\nPress enter key to exit...\n";
  return ConsoleText(text);
}

std::string ExpectedConsole(const std::vector<std::pair<std::string, std::string>>& archives) {
  std::vector<std::pair<std::string, std::string>> runs;
  for (const auto& archive : archives) {
    runs.push_back({archive.first, archive.second.empty() ? "" : "Error: " + archive.second});
  }
  return ProgramConsole(".one extractor - by Quorvin", "Drag and drop .one bin files onto this application", runs);
}
