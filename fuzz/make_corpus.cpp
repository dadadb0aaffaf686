// Writes the seed corpora: archives of several shapes, and each kind of damage, from the tests' builder;
// order lists as the extractor writes them and as people edit them; and LZ11 streams, whole and damaged.
//   make_corpus ARCHIVE_FOLDER LIST_FOLDER STREAM_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "archive_builder.h"

// Builds three tables of name and content pairs in memory, then writes each pair as one file, the
// name becoming the file name and the content its exact bytes. The archive shapes come first, then
// the order lists, then the streams, which start from an archive that is compressed whole and also
// cut in half. No folder is touched until all tables are built.
int main(int argumentCount, char** arguments) {
  if (argumentCount != 4) {
    fprintf(stderr, "usage: make_corpus ARCHIVE_FOLDER LIST_FOLDER STREAM_FOLDER\n");
    return 2;
  }
  std::vector<MemberSpec> many;
  // Sizes run from 0 to 19 bytes, so member_0 has an entry but no data.
  for (size_t index = 0; index < 20; ++index)
    many.push_back({"member_" + std::to_string(index), std::string(index, 'm')});
  const std::string twoMembers = BuildArchive({{"a.bin", "abc"}, {"b.bin", "hello"}});
  // In "offset_wraps", 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a bounds check must add in a wider
  // type. The overlapping data starts at 200: "l" covers 200 to 205 and "r" 203 to 207, sharing
  // three bytes.
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"no_entries", BuildArchive({})},
      {"two_members", twoMembers},
      {"many_members", BuildArchive(many)},
      {"full_name_field", BuildArchive({{std::string(56, 'n'), "x"}})},
      {"folder_part", BuildArchive({{"sub/x.bin", "x"}, {"sub\\y.bin", "y"}})},
      {"hostile_names", BuildArchive({{"../up", "1"},
                                      {"/abs", "2"},
                                      {"C:drive", "3"},
                                      {"..\\up", "4"},
                                      {".. /up", "5"},
                                      {"escape/through", "6"},
                                      {"escape.txt", "7"},
                                      {"planted/target.txt", "8"},
                                      {"planted", "9"},
                                      {"fifo", "10"},
                                      {"hardlink", "11"}})},
      {"order_list_name", BuildArchive({{"00_OrderList.txt", "forged"}, {"a", "1"}})},
      {"empty_and_device_names", BuildArchive({{"", "lost"}, {"CON", "c"}, {"nul.txt", "n"}})},
      {"duplicate_names", BuildArchive({{"same", "1"}, {"same", "2"}, {"SAME", "3"}})},
      {"header_only", BuildArchive({}).substr(0, 6)},
      {"table_past_end", BuildRawArchive(3, {{"a", 72, 4}}, "data")},
      {"data_past_end", BuildRawArchive(1, {{"a", 72, 400}}, "data")},
      {"offset_wraps", BuildRawArchive(1, {{"a", 0xFFFFFFF0u, 0x20}}, "data")},
      {"largest_count", BuildRawArchive(0xFFFFFFFFu, {{"a", 72, 4}}, "data")},
      {"cut_after_name", twoMembers.substr(0, 8 + 56 + 2)},
      {"overlapping_and_in_header", BuildRawArchive(3, {{"h", 0, 8}, {"l", 200, 6}, {"r", 203, 5}}, "abcdefgh")},
  };
  std::string manyLines;
  for (int index = 0; index < 40; ++index) manyLines += "m" + std::to_string(index) + ".bin\r\n";
  // The byte order mark is a separate literal because the "a" after it would be read as another
  // hex digit. "not_plain" gives its length, 5, since its zero byte would otherwise end the
  // string.
  const std::vector<std::pair<std::string, std::string>> lists = {
      {"written", "a.bin\r\nb.bin\r\n"},
      {"many", manyLines},
      {"edited",
       "\xEF\xBB\xBF"
       "a.txt\n\nsub/b.bin\r\nlast"},
      {"field_lengths", std::string(55, 'f') + "\r\n" + std::string(56, 's') + "\r\n" + std::string(57, 'l') + "\r\n"},
      {"refused", "../up\r\n/abs\r\nC:x\r\nCON\r\n00_orderlist.txt\r\nok\r\n"},
      {"not_plain", std::string("a\0b\r\n", 5)},
      {"carriage_returns", "a\rb\r\nc\r\r\n\r\n"},
  };
  const std::string games = BuildGamesArchive({{"a.bin", std::string(300, 'a')}, {"space.bin", "space   "}});
  const std::string compressed = CompressLz11Simply(games);
  // A zero 24-bit size tells an LZ11 decoder that a 32-bit size follows.
  std::string claimsMuch = "\x11" + std::string(3, '\0');
  AppendUint32(claimsMuch, 0x7FFFFFFFu);
  // In "reaches_before", 0x2F 0xFF asks for 3 bytes from 4096 back before any output exists. The
  // 70000-byte run exceeds the longest single LZ11 match, 65808. "claims_much" announces
  // 2147483647 bytes but carries eight literals.
  const std::vector<std::pair<std::string, std::string>> streams = {
      {"archive", compressed},
      {"cut", compressed.substr(0, compressed.size() / 2)},
      {"reaches_before", std::string("\x11\x10\0\0\x80\x2F\xFF", 7)},
      {"long_run", CompressLz11Simply(std::string(70000, 'r'))},
      {"size_zero", std::string("\x11\0\0\0\0\0\0\0", 8)},
      {"claims_much", claimsMuch + '\0' + "one.abcd"},
  };
  const std::pair<const char*, const std::vector<std::pair<std::string, std::string>>*> corpora[] = {
      {arguments[1], &seeds}, {arguments[2], &lists}, {arguments[3], &streams}};
  for (const auto& corpus : corpora) {
    std::filesystem::create_directories(corpus.first);
    for (const auto& seed : *corpus.second) {
      // Binary mode keeps Windows from expanding line feeds, which would alter the seeds.
      std::ofstream output(std::filesystem::path(corpus.first) / seed.first, std::ios::binary);
      output.write(seed.second.data(), static_cast<std::streamsize>(seed.second.size()));
    }
  }
  return 0;
}
