// Packs files into a ".one" archive, each under its own file name, so that the demo and anyone trying the
// extractor have an archive to hand.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "archive_builder.h"

namespace {

// Cuts after the last slash of either kind, so "a/b\c.txt" gives "c.txt"; a path with no slash
// comes back whole.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream input(path, std::ios::binary);
  if (!input) return 1;
  contents->assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
  return 0;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  // The archive name alone is enough: the loop then adds no members and BuildArchive gets an empty
  // list.
  if (argumentCount < 2) {
    fprintf(stderr, "usage: one_pack ARCHIVE.one [FILE...]\n");
    return 2;
  }
  std::vector<MemberSpec> members;
  for (int argumentIndex = 2; argumentIndex < argumentCount; ++argumentIndex) {
    MemberSpec member = {BaseName(arguments[argumentIndex]), ""};
    // The length test runs first, so a file whose base name exceeds 56 bytes is rejected without
    // being read.
    if (member.name.size() > 56 || ReadWholeFile(arguments[argumentIndex], &member.data) != 0) {
      fprintf(stderr, "one_pack: cannot pack %s\n", arguments[argumentIndex]);
      return 1;
    }
    members.push_back(member);
  }
  // Opening truncates an existing archive, so it waits until every input has been read; a bad
  // input returns earlier and leaves the old file intact.
  std::ofstream output(arguments[1], std::ios::binary | std::ios::trunc);
  std::string image = BuildArchive(members);
  output.write(image.data(), static_cast<std::streamsize>(image.size()));
  // Flushing pushes out buffered bytes so that a late write error shows here; a failed open is
  // caught too, since the stream stays in its failed state.
  if (!output.flush()) {
    fprintf(stderr, "one_pack: cannot write %s\n", arguments[1]);
    return 1;
  }
  return 0;
}
