// Every kind of attack in one table. Each row is a batch of archives run through the program at once;
// an independent reading of each archive says what must hold afterwards: the exact console, the exact
// order list, members only where their names allow and with exactly their data, and nothing changed
// outside the output folders.
#include <cctype>
#include <functional>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <set>
#include <sstream>
#include <unistd.h>

#include "extractor_fixture.h"

namespace {

uint32_t LittleEndianAt(const std::string& image, size_t position) {
  uint32_t value = 0;
  for (size_t byte = 4; byte-- > 0;) value = value << 8 | static_cast<unsigned char>(image[position + byte]);
  return value;
}

struct ModelEntry {
  std::string name;
  bool intact;  // the whole entry and all its data lie in the file
  std::string data;
};

// What an archive must yield, read here without the program's code.
struct ModelArchive {
  bool extracted;  // a folder and an order list are made
  std::string errorLine;
  std::vector<ModelEntry> entries;
};

ModelArchive ReadModel(const std::string& image) {
  ModelArchive model = {false, "", {}};
  if (image.size() < 4 || image.compare(0, 4, "one.") != 0) {
    model.errorLine = "Doesn't appear to be a valid .one file";
    return model;
  }
  if (image.size() < 8) {
    model.errorLine = "Archive is damaged: it ends inside its header";
    return model;
  }
  model.extracted = true;
  uint64_t entryCount = LittleEndianAt(image, 4);
  uint64_t notExtracted = 0;
  for (uint64_t index = 0; index < entryCount; ++index) {
    uint64_t start = 8 + 64 * index;
    if (start + 56 > image.size()) {
      notExtracted += entryCount - index;
      break;
    }
    std::string field = image.substr(start, 56);
    ModelEntry entry = {field.substr(0, field.find('\0')), false, ""};
    if (start + 64 <= image.size()) {
      uint64_t offset = LittleEndianAt(image, start + 56);
      uint64_t size = LittleEndianAt(image, start + 60);
      entry.intact = offset + size <= image.size();
      if (entry.intact) entry.data = image.substr(offset, size);
    }
    if (!entry.intact) ++notExtracted;
    model.entries.push_back(entry);
  }
  if (notExtracted > 0) {
    model.errorLine = "Archive is damaged: " + std::to_string(notExtracted) + " of " + std::to_string(entryCount) +
                      " members were not extracted";
  }
  return model;
}

void AppendUtf8(std::string& text, uint32_t codePoint) {
  if (codePoint < 0x80) {
    text += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    text += static_cast<char>(0xC0 | codePoint >> 6);
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | codePoint >> 12);
    text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The Windows "A" calls read name bytes in the ANSI code page, 1252 under Wine here, and Wine keeps the
// names in UTF-8 on the Linux side.
uint32_t Windows1252(unsigned char byte) {
  static const uint16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

// How the file system sees a name. Windows reads "\" as "/", drops trailing dots and spaces from each
// component, and ignores letter case; `fromArchive` names are still in the archive's bytes.
std::string FileSystemName(const std::string& name, bool fromArchive) {
  if (!gProgramUnderTest.windows) return name;
  std::string seen;
  for (char nameByte : name) {
    unsigned char byte = static_cast<unsigned char>(nameByte);
    char character = byte == '\\' ? '/' : static_cast<char>(tolower(byte));
    if (character == '/') {
      while (!seen.empty() && (seen.back() == '.' || seen.back() == ' ')) seen.pop_back();
    }
    if (fromArchive && byte >= 0x80) {
      AppendUtf8(seen, Windows1252(byte));
    } else {
      seen += character;
    }
  }
  while (!seen.empty() && (seen.back() == '.' || seen.back() == ' ')) seen.pop_back();
  return seen;
}

// Names plain enough that they must be written: a letter, four or more letters, digits or '_', and an
// optional extension. On POSIX control bytes other than CR and LF are ordinary name bytes too.
bool MustBeWritten(const std::string& name) {
  static const std::regex kPlain("[A-Za-z][A-Za-z0-9_\\x01-\\x09\\x0b\\x0c\\x0e-\\x1f]{4,}(\\.[A-Za-z0-9]+)?");
  static const std::regex kPlainWindows("[A-Za-z][A-Za-z0-9_]{4,}(\\.[A-Za-z0-9]+)?");
  return std::regex_match(name, gProgramUnderTest.windows ? kPlainWindows : kPlain);
}

// Which members were not written, and why, is for the rules and the file system to say (random names
// meet every reason), and the cases of each reason check those lines. Here the lines are taken out, once
// they are found to agree with their count: ten by name at most, and the rest counted.
std::string WithoutMemberLines(const std::string& console) {
  static const std::regex kCount("    Error: ([0-9]+) of [0-9]+ members were not written");
  static const std::regex kMore("    \\.\\.\\. and ([0-9]+) more not (written|kept)");
  std::istringstream lines(console);
  std::string kept;
  long told = 0;
  long named = 0;
  long more = 0;
  auto checkArchive = [&] {
    EXPECT_EQ(named, told < 10 ? told : 10) << console;
    EXPECT_EQ(more, told > 10 ? told - 10 : 0) << console;
    told = named = more = 0;
  };
  for (std::string line; std::getline(lines, line);) {
    std::string bare = !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
    std::smatch match;
    if (bare.compare(0, 4, " -> ") == 0) checkArchive();
    if (std::regex_match(bare, match, kCount)) {
      told = std::stol(match[1].str());
    } else if (bare.compare(0, 17, "    Not written: ") == 0) {
      ++named;
    } else if (std::regex_match(bare, match, kMore)) {
      if (match[2].str() == "written") more = std::stol(match[1].str());
    } else if (bare.compare(0, 14, "    Not kept: ") != 0 &&
               bare.compare(0, 31, "    Replaced from the archive: ") != 0 &&
               bare.compare(0, 41, "    To write them, make these folders in ") != 0) {
      kept += line + "\n";
    }
  }
  checkArchive();
  return kept;
}

struct AttackRow {
  const char* what;
  std::vector<std::string> archives;
  // Makes what stands in the scratch folder before the run, such as links in an output folder.
  std::function<void(const std::string& scratch)> prepare;
  // Names that must not be written under any name the file system gives them.
  std::set<std::string> refusedNames = {};
};

std::string ArchiveName(size_t index) {
  char name[32];
  snprintf(name, sizeof name, "a%04zu", index);
  return name;
}

class AttackTableTest : public ExtractorTest {
 protected:
  void RunRow(const AttackRow& row) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    Put("outside/sentinel.txt", "sentinel");
    Put("victim.txt", "victim");
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> expectedRuns;
    for (size_t index = 0; index < row.archives.size(); ++index) {
      Put(ArchiveName(index) + ".one", row.archives[index]);
      arguments.push_back(ArchiveName(index) + ".one");
      expectedRuns.push_back({arguments.back(), ReadModel(row.archives[index]).errorLine});
    }
    if (row.prepare) row.prepare(scratch);
    const Tree_t before = Tree();

    RunOutcome outcome = Run(arguments);

    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(WithoutMemberLines(outcome.standardOutput), ExpectedConsole(expectedRuns));
    Tree_t after = Tree();
    // What stood in an output folder may be replaced by a member (which CheckFolder then checks), never
    // removed; everything else stays exactly as it was.
    for (const auto& item : before) {
      auto found = after.find(item.first);
      bool inOutputFolder = item.first.size() > 6 && item.first[0] == 'a' && item.first[5] == '/';
      if (found == after.end()) {
        ADD_FAILURE() << "removed: " << item.first;
      } else if (found->second == item.second) {
        after.erase(found);
      } else if (!inOutputFolder) {
        ADD_FAILURE() << "changed: " << item.first;
      }
    }
    for (size_t index = 0; index < row.archives.size(); ++index) {
      CheckFolder(ArchiveName(index), ReadModel(row.archives[index]), row.refusedNames, before, after);
    }
    for (const auto& item : after) ADD_FAILURE() << "written where nothing may be: " << item.first;
  }

  // Takes out of `after` what the archive's folder may hold, and checks it.
  void CheckFolder(const std::string& folder, const ModelArchive& model, const std::set<std::string>& refusedNames,
                   const Tree_t& before, Tree_t& after) {
    SCOPED_TRACE(folder);
    if (!model.extracted) return;
    std::string orderList;
    std::map<std::string, std::string> lastData;  // by the name the file system sees
    std::set<std::string> required;
    for (const ModelEntry& entry : model.entries) {
      orderList += entry.name + "\r\n";
      bool hasLineEnd = entry.name.find_first_of("\r\n") != std::string::npos;
      if (!entry.intact || hasLineEnd || refusedNames.count(entry.name) != 0) continue;
      lastData[FileSystemName(entry.name, true)] = entry.data;
      bool alreadyThere = before.count(folder + "/" + entry.name) != 0;
      if (MustBeWritten(entry.name) && !alreadyThere) required.insert(FileSystemName(entry.name, true));
    }
    if (after.count(folder) == 1) after.erase(folder);
    // Taken out of `after` above where it stood with these lines already.
    const std::string listPath = folder + "/00_OrderList.txt";
    EXPECT_EQ(after.count(listPath) != 0    ? after[listPath]
              : before.count(listPath) != 0 ? before.at(listPath)
                                            : "",
              File(orderList));
    after.erase(folder + "/00_OrderList.txt");
    for (auto item = after.begin(); item != after.end();) {
      if (item->first.compare(0, folder.size() + 1, folder + "/") != 0) {
        ++item;
        continue;
      }
      std::string name = FileSystemName(item->first.substr(folder.size() + 1), false);
      auto data = lastData.find(name);
      if (data == lastData.end()) {
        ADD_FAILURE() << "a file no intact entry names: " << item->first;
      } else {
        EXPECT_EQ(item->second, File(data->second)) << item->first;
      }
      required.erase(name);
      item = after.erase(item);
    }
    for (const std::string& name : required) ADD_FAILURE() << "not written: " << folder << "/" << name;
  }
};

std::string ThreeMembers() {
  return BuildArchive({{"alpha.bin", "first member"}, {"bravo_two.txt", "second"}, {"charlie", "3"}});
}

std::vector<std::string> EveryTruncation(const std::string& archive) {
  std::vector<std::string> archives;
  for (size_t length = 0; length <= archive.size(); ++length) archives.push_back(archive.substr(0, length));
  return archives;
}

std::vector<std::string> BitFlips(const std::string& archive, int count) {
  std::mt19937 random(20261222);
  std::vector<std::string> archives;
  for (int flip = 0; flip < count; ++flip) {
    std::string flipped = archive;
    int bits = 1 + static_cast<int>(random() % 3);
    for (int bit = 0; bit < bits; ++bit) {
      size_t position = random() % flipped.size();
      flipped[position] = static_cast<char>(flipped[position] ^ (1 << (random() % 8)));
    }
    archives.push_back(flipped);
  }
  return archives;
}

TEST_F(AttackTableTest, NoArchiveReadsOutsideItselfOrWritesOutsideItsFolder) {
  const std::string fullName(56, 'N');
  const std::vector<std::string> refusedNames = {"/a",        "\\a",      "C:a",   "c:",  "..",           "../a",
                                                 "a/../../b", "a\\..\\b", ".. /a", "...", "../victim.txt"};
  std::vector<MemberSpec> refused;
  for (const std::string& name : refusedNames) refused.push_back({name, "forged"});
  refused.push_back({"plain_member", "kept"});
  auto linkInFolder = [](const std::string& linkName, const std::string& target) {
    return [linkName, target](const std::string& folder) {
      std::filesystem::create_directories(folder + "/a0000/real");
      std::string linkPath = folder + "/a0000/" + linkName;
      ASSERT_EQ(symlink((folder + "/" + target).c_str(), linkPath.c_str()), 0);
      ASSERT_TRUE(std::filesystem::is_symlink(linkPath));
    };
  };

  std::vector<AttackRow> rows = {
      {"a valid archive cut at every length", EveryTruncation(ThreeMembers()), nullptr},
      {"random bit flips", BitFlips(ThreeMembers(), 300), nullptr},
      {"entry count 0xFFFFFFFF", {BuildRawArchive(0xFFFFFFFFu, {{"alpha_one", 72, 4}}, "data")}, nullptr},
      {"data offsets inside the header and the entry table",
       {BuildRawArchive(2, {{"header", 0, 8}, {"table_part", 8, 100}}, "xyz")},
       nullptr},
      {"offset plus size wraps at 32 bits",
       {BuildRawArchive(1, {{"wrapping", 0xFFFFFFFFu, 2}}, "ab"),
        BuildRawArchive(1, {{"wrapping", 2, 0xFFFFFFFFu}}, "ab")},
       nullptr},
      {"data ending exactly at the end of the file", {BuildRawArchive(1, {{"ending", 72, 5}}, "12345")}, nullptr},
      {"overlapping members", {BuildRawArchive(2, {{"first", 136, 6}, {"second", 139, 5}}, "abcdefgh")}, nullptr},
      {"a 56-byte name with no 0 byte", {BuildArchive({{fullName, "long"}})}, nullptr},
      {"every refused name form",
       {BuildArchive(refused)},
       nullptr,
       std::set<std::string>(refusedNames.begin(), refusedNames.end())},
      {"control characters, CR and LF in names",
       {BuildArchive({{"tab\tname", "1"}, {"line\r\nbreak", "2"}, {"bell\x07x", "3"}, {"escape\x1b[31m", "4"}})},
       nullptr},
      {"names differing only in case",
       {BuildArchive({{"Casefold.bin", "upper first"}, {"casefold.bin", "lower"}, {"CASEFOLD.BIN", "all upper"}})},
       nullptr},
  };
  rows.push_back(
      {"a symbolic link as a folder on the way",
       {BuildArchive(
           {{"escape/sentinel.txt", "forged"}, {"escape/fresh_file", "forged"}, {"real/inside_file", "kept"}})},
       linkInFolder("escape", "outside")});
  if (!gProgramUnderTest.windows) {
    rows.push_back({"a FIFO and a hard link to a file outside at members' paths",
                    {BuildArchive({{"fifo_member", "replaces the FIFO"}, {"hard_linked", "replaces the link"}})},
                    [](const std::string& folder) {
                      std::filesystem::create_directories(folder + "/a0000");
                      ASSERT_EQ(mkfifo((folder + "/a0000/fifo_member").c_str(), 0600), 0);
                      ASSERT_EQ(link((folder + "/victim.txt").c_str(), (folder + "/a0000/hard_linked").c_str()), 0);
                      // An earlier unpack's, so that the rerun replaces what differs.
                      AsUnpackedBefore(folder + "/a0000", "fifo_member\r\nhard_linked\r\n");
                    }});
    // Wine shows a Linux link to a file as that file, so no Windows program can see this one as a link.
    rows.push_back({"a symbolic link already at a member's path",
                    {BuildArchive({{"victim_link", "forged"}, {"other_member", "kept"}})},
                    linkInFolder("victim_link", "victim.txt")});
  }
  for (const AttackRow& row : rows) RunRow(row);
}

}  // namespace
