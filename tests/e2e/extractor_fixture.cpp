/*
 * Composes the console text the end-to-end cases compare against, and plants the files, links and
 * records they start from. The expected text is assembled in layers: a caller's lines are joined
 * under their archive's path, then ProgramConsole adds the title, the indent and the prompt. The
 * planting helpers work on the real file system and check their own calls with ASSERT, which
 * leaves only the helper, so a caller that must stop has to ask HasFatalFailure. Files have to
 * stand before AsUnpackedBefore runs, because the record is taken from the folder as it is then.
 */
#include "extractor_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "record_builder.h"

std::string ProgramConsole(const std::string& title, const std::string& hint,
                           const std::vector<std::pair<std::string, std::string>>& runs) {
  // Built with bare line feeds throughout; ConsoleText gets the whole text once, at the end.
  std::string text = title + "\n";
  if (runs.empty()) text += "\n -> " + hint + "\n";
  for (const auto& run : runs) {
    text += "\n -> " + run.first + "\n";
    // Only the first line gets its four spaces here. A caller with several lines joins them with
    // "\n    " itself.
    if (!run.second.empty()) text += "    " + run.second + "\n";
  }
  text += "\nPress enter key to exit...\n";
  return ConsoleText(text);
}

std::string ExpectedConsole(const std::vector<std::pair<std::string, std::string>>& archives) {
  std::vector<std::pair<std::string, std::string>> runs;
  for (const auto& archive : archives) {
    // Any text gets "Error: " in front, so a line such as "Replaced from the archive: a.bin" has
    // to go through ExpectedConsoleLines.
    runs.push_back({archive.first, archive.second.empty() ? "" : "Error: " + archive.second});
  }
  return ProgramConsole(".one extractor - by Quorvin", "Drag and drop .one bin files onto this application", runs);
}

std::string ExpectedConsoleLines(const std::vector<std::pair<std::string, std::vector<std::string>>>& archives) {
  std::vector<std::pair<std::string, std::string>> runs;
  for (const auto& archive : archives) {
    std::string lines;
    for (const std::string& line : archive.second) lines += (lines.empty() ? "" : "\n    ") + line;
    runs.push_back({archive.first, lines});
  }
  return ProgramConsole(".one extractor - by Quorvin", "Drag and drop .one bin files onto this application", runs);
}

std::vector<std::string> NotWrittenLines(const std::vector<std::pair<std::string, std::string>>& notWritten,
                                         size_t entryCount) {
  // With nothing lost there is no count line either, not "Error: 0 of 5".
  if (notWritten.empty()) return {};
  std::vector<std::string> lines = {"Error: " + std::to_string(notWritten.size()) + " of " +
                                    std::to_string(entryCount) + " members were not written"};
  for (size_t index = 0; index < notWritten.size() && index < 10; ++index) {
    lines.push_back("Not written: " + notWritten[index].first + " (" + notWritten[index].second + ")");
  }
  // Twelve lost members give twelve lines: the count, ten names, and "... and 2 more not written".
  if (notWritten.size() > 10)
    lines.push_back("... and " + std::to_string(notWritten.size() - 10) + " more not written");
  return lines;
}

std::string FolderPathOfLength(size_t folderLength) {
  // The strict comparison keeps at least one byte for the last component, so the path cannot end
  // in "/". For 974 the loop stops at 804 bytes, four components of 200 and their slashes, and 170
  // bytes of 'f' follow.
  std::string folder;
  while (folder.size() + 201 < folderLength) folder += std::string(200, 'd') + "/";
  return folder + std::string(folderLength - folder.size(), 'f');
}

std::string CommandOutput(const std::string& command) {
  std::string output;
  // The redirection is appended to the text, so in a chain joined by && it covers only the last
  // command.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[256];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  // A nonzero status discards even the output already read.
  return pclose(pipe) == 0 ? output : "";
}

// Asked of the name alone, from within its folder: Wine 8 gives no short form of a whole path where one
// of the folders above has a short name that another name beside it hashes to as well (among the many
// "one-e2e-" scratch folders of runs side by side, now and then one does). By its path: a bare name goes
// through start.exe, which now and then fails to start it under load.
std::string ShortNameOf(const std::string& folder, const std::string& name) {
  std::filesystem::create_directories(folder);
  WriteWholeFile(folder + "/" + name, "");
  // Both names stand in single quotes for the shell, so neither may contain one.
  std::string shortPath = CommandOutput("cd '" + folder + "' && " + gProgramUnderTest.runner +
                                        " 'C:\\windows\\system32\\winepath.exe' -s '" + name + "'");
  while (!shortPath.empty() && (shortPath.back() == '\n' || shortPath.back() == '\r')) shortPath.pop_back();
  // Without a backslash find_last_of gives npos, and adding 1 wraps to 0: the whole text is
  // returned, "" included.
  return shortPath.substr(shortPath.find_last_of('\\') + 1);
}

void SetModified(const std::string& path, int secondsFromNow) {
  // The first entry is the access time, which UTIME_OMIT leaves alone.
  struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + secondsFromNow, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void AsUnpackedBefore(const std::string& folder, const std::string& listText) {
  // The list goes first, so that the record made next covers it.
  WriteWholeFile(folder + "/00_OrderList.txt", listText);
  WriteWholeFile(folder + "/" + kExtractorRecordName, RecordOfFolder(folder, gProgramUnderTest.windows));
}

void ReleaseScratchFolder(const std::string& scratch, bool failed) {
  const char* keep = getenv("ONE_KEEP_SCRATCH");
  const char* drop = getenv("ONE_DROP_SCRATCH");  // the mutation check's: its faults fail cases on purpose
  // An empty value or "0" counts as unset, for both variables. When both are set, keeping wins.
  bool dropped = drop != nullptr && *drop != 0 && std::string(drop) != "0";
  if ((failed && !dropped) || (keep != nullptr && *keep != 0 && std::string(keep) != "0")) {
    std::cerr << "note: the scratch folder is kept at " << scratch << (failed ? " (the case failed)" : "") << "\n";
    return;
  }
  std::filesystem::remove_all(scratch);
}

void ProgramTest::PutFifo(const std::string& relativePath) {
  std::string path = scratch + "/" + relativePath;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << relativePath;
}

void ProgramTest::PutHardLink(const std::string& existing, const std::string& linkPath) {
  std::filesystem::create_directories(std::filesystem::path(scratch + "/" + linkPath).parent_path());
  ASSERT_EQ(link((scratch + "/" + existing).c_str(), (scratch + "/" + linkPath).c_str()), 0) << linkPath;
  struct stat linked = {};
  ASSERT_EQ(stat((scratch + "/" + existing).c_str(), &linked), 0);
  // Exactly two names: a file that already had another link fails here.
  ASSERT_EQ(linked.st_nlink, 2u) << linkPath;
}

void ProgramTest::PutSymbolicLink(const std::string& target, const std::string& linkPath) {
  std::filesystem::create_directories(std::filesystem::path(scratch + "/" + linkPath).parent_path());
  // The target is joined to the scratch folder, not taken from the link's own folder. It need not
  // exist, as symlink does not look.
  ASSERT_EQ(symlink((scratch + "/" + target).c_str(), (scratch + "/" + linkPath).c_str()), 0) << linkPath;
  ASSERT_TRUE(std::filesystem::is_symlink(scratch + "/" + linkPath)) << linkPath;
}
