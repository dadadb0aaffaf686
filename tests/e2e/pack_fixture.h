// The packer's end-to-end cases: the fixture they share, which runs the packer as a user would.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "extractor_fixture.h"

// The packer's name, as its lines give it.
inline std::string PackerName() { return gProgramUnderTest.windows ? "one_pack.exe" : "one_pack"; }

// The line after the notice that says how to pack the files it names.
inline std::string PackThemToo(const std::string& folder) {
  return "To pack them too: " + PackerName() + " --add-new " + folder;
}

// The packer's first line for an archive it wrote.
inline std::string Wrote(const std::string& archive, size_t members) {
  return "Wrote " + archive + ": " + std::to_string(members) + (members == 1 ? " member" : " members");
}

// The packer's line for an archive that already held every byte it would write.
inline std::string LeftAsItIs(const std::string& archive) {
  return archive + " already holds the folder; left as it is";
}

// The packer's console for `folders`, each with the line under it ("" for none).
inline std::string PackerConsole(const std::vector<std::pair<std::string, std::string>>& folders) {
  return ProgramConsole(".one packer", "Drag and drop extracted folders onto this application", folders);
}

class PackTest : public ProgramTest {
 public:
  void SetUp() override {
    ProgramTest::SetUp();
    if (gProgramUnderTest.packer.empty()) GTEST_SKIP() << "no --packer given";
  }
  // Runs the packer; it must end with status 0 exactly when every folder was packed.
  RunOutcome Pack(const std::vector<std::string>& folders, bool allPacked, RunLimits limits = {0, 0, 0, false}) {
    RunOutcome outcome = RunPacker(folders, scratch, limits);
    EXPECT_EQ(outcome.exitStatus, allPacked ? 0 : 1) << "exit status; standard error:\n" << outcome.standardError;
    if (!gProgramUnderTest.windows) {
      EXPECT_EQ(outcome.standardError, "");
    }
    return outcome;
  }
  // Where the archives of the round trips lie: an ASCII folder, one with characters beyond ASCII, a long one.
  std::string PlaceOf(size_t index) {
    static const std::string kPlaces[] = {
        "plain", "\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8_\xC3\xA9",
        std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(60, 'f')};
    char name[16];
    snprintf(name, sizeof name, "/r%02zu", index);
    return kPlaces[index % 3] + name;
  }
};
