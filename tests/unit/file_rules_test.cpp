// The platform's rules that need no system call, over scripted readers and writers: the names of our
// temporary files and which leftovers may go, the .bak and standing-file verdicts, the read to a file's
// end and the write in pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file_rules.h"

namespace {

struct LeftoverCase {
  const char* what;
  LeftoverName run;
  unsigned attempt;
};

// Each name a run makes is read back as that run's, on both systems, with its namespace on POSIX.
TEST(FileRules, TemporaryNamesAreReadBackAsTheRunThatMadeThem) {
  const LeftoverCase cases[] = {
      {"the first attempt", {4026531836u, 1234}, 0},
      {"the last attempt", {4026531836u, 1234}, kTemporaryNameAttempts - 1},
      {"the largest process ID and namespace", {UINT64_MAX, 4294967295ul}, 7},
      {"process 1 of namespace 0", {0, 1}, 3},
  };
  for (const LeftoverCase& row : cases) {
    char name[64];
    MakeTemporaryName(name, sizeof name, row.run, row.attempt);
    LeftoverName read = {};
    ASSERT_TRUE(IsLeftoverName(name, &read)) << row.what << ": " << name;
    EXPECT_EQ(read.processId, row.run.processId) << row.what;
    EXPECT_EQ(read.pidNamespace, UsesWindowsNames() ? 0 : row.run.pidNamespace) << row.what;
  }
}

// Only a name spelled exactly as ours is ours: a leading zero, an attempt of 100, another ending, the other
// system's spelling, a number past its range are another program's files, never removed.
TEST(FileRules, NamesNotSpelledAsOursAreNotLeftovers) {
  std::vector<std::pair<const char*, std::string>> names = {
      {"no name", ""},
      {"another prefix", "x.one-1-2-3.tmp"},
      {"another ending", ".one-1-2-3.tmpx"},
      {"no ending", ".one-1-2-3"},
      {"an empty number", ".one--2-3.tmp"},
      {"a letter in a number", ".one-1-2a-3.tmp"},
  };
  if (UsesWindowsNames()) {
    names.push_back({"a leading zero", ".one-012-3.tmp"});
    names.push_back({"attempt 100", ".one-12-100.tmp"});
    names.push_back({"a process ID past 32 bits", ".one-4294967296-3.tmp"});
    names.push_back({"the POSIX spelling, with a namespace", ".one-1-12-3.tmp"});
  } else {
    names.push_back({"a leading zero", ".one-1-012-3.tmp"});
    names.push_back({"a leading zero in the namespace", ".one-01-12-3.tmp"});
    names.push_back({"attempt 100", ".one-1-12-100.tmp"});
    names.push_back({"a process ID past 32 bits", ".one-1-4294967296-3.tmp"});
    names.push_back({"a namespace past 64 bits", ".one-18446744073709551616-12-3.tmp"});
    names.push_back({"the Windows spelling, without a namespace", ".one-12-3.tmp"});
  }
  for (const auto& name : names) {
    LeftoverName read = {};
    EXPECT_FALSE(IsLeftoverName(name.second.c_str(), &read)) << name.first << ": " << name.second;
  }
}

// A run that ended may have been cut only just now: its leftover goes only after ten minutes.
TEST(FileRules, ALeftoverGoesOnlyOnceItIsTenMinutesOld) {
  EXPECT_FALSE(IsOldEnoughLeftover(-5)) << "written in the future: a clock set back";
  EXPECT_FALSE(IsOldEnoughLeftover(0));
  EXPECT_FALSE(IsOldEnoughLeftover(600));
  EXPECT_TRUE(IsOldEnoughLeftover(601));
}

struct BackupCase {
  StandingBackup found;
  bool holdsWholeArchive;
  int result;
  EarlierFile earlier;
};

TEST(FileRules, WhatStandsAtTheBakNameDecidesWhatKeepingTheEarlierArchiveDoes) {
  const BackupCase cases[] = {
      {kNoBackupStands, false, 0, kEarlierKept},
      {kRegularBackupStands, true, 0, kEarlierBackupStood},
      {kRegularBackupStands, false, 0, kEarlierBackupSetAside},
      {kOtherEntryAtBackup, true, 1, kNoEarlierFile},
  };
  for (const BackupCase& row : cases) {
    EarlierFile earlier = kNoEarlierFile;
    EXPECT_EQ(JudgeStandingBackup(row.found, row.holdsWholeArchive, &earlier), row.result) << row.found;
    EXPECT_EQ(earlier, row.earlier) << row.found << ", whole: " << row.holdsWholeArchive;
  }
}

// A file as a reader sees it: its bytes, how many each read gives at most (0: all it is asked), and a
// failure at the given read (from 0; -1: none). Every request is noted.
struct ScriptedFile {
  std::string bytes;
  size_t mostPerRead;
  int failingRead;
  size_t at;
  std::vector<size_t> asked;
};

int64_t ReadScripted(void* source, char* piece, size_t capacity) {
  ScriptedFile& file = *static_cast<ScriptedFile*>(source);
  file.asked.push_back(capacity);
  if (static_cast<int>(file.asked.size()) - 1 == file.failingRead) return -1;
  size_t given = std::min(capacity, file.bytes.size() - file.at);
  if (file.mostPerRead != 0) given = std::min(given, file.mostPerRead);
  memcpy(piece, file.bytes.data() + file.at, given);
  file.at += given;
  return static_cast<int64_t>(given);
}

struct ReadCase {
  const char* what;
  ScriptedFile file;
  uint64_t byteCount;
  bool toItsEnd;
  int result;
};

// The read to a file's end: exactly the bytes measured, and a file that grew or shrank since is told; the
// last read asks for one byte more, so that a grown file costs no call more.
TEST(FileRules, AReadToTheEndTakesExactlyTheBytesMeasured) {
  const ReadCase cases[] = {
      {"the size measured", {"abcdefghij", 0, -1, 0, {}}, 10, true, 0},
      {"in reads of three bytes", {"abcdefghij", 3, -1, 0, {}}, 10, true, 0},
      {"grown by a byte", {"abcdefghijk", 0, -1, 0, {}}, 10, true, 1},
      {"grown by a byte, in reads of three", {"abcdefghijk", 3, -1, 0, {}}, 10, true, 1},
      {"shorter than measured", {"abcdefgh", 0, -1, 0, {}}, 10, true, 1},
      {"an empty file measured empty", {"", 0, -1, 0, {}}, 0, true, 0},
      {"a byte where none was measured", {"a", 0, -1, 0, {}}, 0, true, 1},
      {"a read that fails", {"abcdefghij", 4, 1, 0, {}}, 10, true, 1},
      {"not to its end: more may follow", {"abcdefghijk", 0, -1, 0, {}}, 10, false, 0},
      {"not to its end, shorter", {"abcd", 0, -1, 0, {}}, 10, false, 1},
  };
  for (ReadCase row : cases) {
    std::string bytes(row.byteCount + 1, '\0');
    EXPECT_EQ(ReadExactly(ReadScripted, &row.file, &bytes[0], row.byteCount, row.toItsEnd), row.result) << row.what;
    if (row.result == 0) {
      EXPECT_EQ(bytes.substr(0, row.byteCount), row.file.bytes.substr(0, row.byteCount)) << row.what;
    }
  }
  ScriptedFile whole = {"abcdefghij", 0, -1, 0, {}};
  char bytes[11];
  ASSERT_EQ(ReadExactly(ReadScripted, &whole, bytes, 10, true), 0);
  EXPECT_EQ(whole.asked, std::vector<size_t>{11}) << "one read, of one byte more than measured";
}

// A sink as a writer sees it: what it took, at most `mostPerWrite` bytes a call (0: all), failing at the
// given write.
struct ScriptedSink {
  std::string taken;
  size_t mostPerWrite;
  int failingWrite;
  bool takesNothing;
  int writes;
};

int64_t WriteScripted(void* sink, const char* piece, size_t byteCount) {
  ScriptedSink& file = *static_cast<ScriptedSink*>(sink);
  if (file.writes++ == file.failingWrite) return -1;
  if (file.takesNothing) return 0;
  size_t taken = file.mostPerWrite != 0 ? std::min(byteCount, file.mostPerWrite) : byteCount;
  file.taken.append(piece, taken);
  return static_cast<int64_t>(taken);
}

struct WriteCase {
  const char* what;
  ScriptedSink sink;
  PiecesWritten result;
};

TEST(FileRules, TheWriteInPiecesWritesEveryByteOrSaysWhy) {
  const std::string bytes = "the bytes of a member";
  const WriteCase cases[] = {
      {"in one write", {"", 0, -1, false, 0}, kAllWritten},
      {"in writes of five bytes", {"", 5, -1, false, 0}, kAllWritten},
      {"a write that fails", {"", 5, 2, false, 0}, kWriteFailed},
      {"a writer that takes nothing", {"", 0, -1, true, 0}, kNothingWritten},
  };
  for (WriteCase row : cases) {
    EXPECT_EQ(WriteInPieces(WriteScripted, &row.sink, bytes.data(), bytes.size()), row.result) << row.what;
    if (row.result == kAllWritten) {
      EXPECT_EQ(row.sink.taken, bytes) << row.what;
    }
  }
  ScriptedFile source = {bytes, 4, -1, 0, {}};
  ScriptedSink sink = {"", 3, -1, false, 0};
  char buffer[6];
  EXPECT_EQ(CopyToItsEnd(ReadScripted, &source, WriteScripted, &sink, buffer, sizeof buffer), 0);
  EXPECT_EQ(sink.taken, bytes) << "copied whole, in pieces both ways";
  ScriptedFile failing = {bytes, 4, 2, 0, {}};
  ScriptedSink second = {"", 0, -1, false, 0};
  EXPECT_EQ(CopyToItsEnd(ReadScripted, &failing, WriteScripted, &second, buffer, sizeof buffer), 1);
}

struct StandingCase {
  const char* what;
  ScriptedFile file;
  std::vector<std::string> own;  // bytes this program wrote at the name
  bool cutIsOwn;
  StandingFile verdict;
  size_t reads;  // how many reads it took (0: none at all)
};

// A standing file is left only when it holds exactly the new bytes; replaced only when it holds one of
// the program's own (by size and hash) or, under cutIsOwn, a strict beginning of the new bytes; a byte
// more, one fewer, one other, or a failed read, and it is kept. A file of no size the rule could know is
// never read.
TEST(FileRules, AStandingFileIsLeftReplacedOrKeptByItsBytesAlone) {
  const std::string bytes = "member bytes";
  const StandingCase cases[] = {
      {"the same bytes", {bytes, 0, -1, 0, {}}, {}, false, kSameFileLeft, 1},
      {"the same, in reads of five", {bytes, 5, -1, 0, {}}, {}, false, kSameFileLeft, 3},
      {"a byte more, not its own", {bytes + "!", 0, -1, 0, {}}, {}, false, kOtherFileKept, 0},
      {"one byte other", {"member bytez", 0, -1, 0, {}}, {}, false, kOtherFileKept, 1},
      {"one byte other, in reads of five", {"member bytez", 5, -1, 0, {}}, {}, false, kOtherFileKept, 3},
      {"a read that fails", {bytes, 5, 1, 0, {}}, {}, false, kOtherFileKept, 2},
      {"the bytes last written", {"old bytes", 0, -1, 0, {}}, {"other", "old bytes"}, false, kOtherFileReplaced, 1},
      {"the bytes last written, in reads of two",
       {"old bytes", 2, -1, 0, {}},
       {"old bytes"},
       false,
       kOtherFileReplaced,
       5},
      {"the size last written, other bytes", {"odd bytes", 0, -1, 0, {}}, {"old bytes"}, false, kOtherFileKept, 1},
      {"the bytes last written, a read that fails",
       {"old bytes", 2, 2, 0, {}},
       {"old bytes"},
       false,
       kOtherFileKept,
       3},
      {"a beginning, cut short by this program", {"member", 0, -1, 0, {}}, {}, true, kOtherFileReplaced, 1},
      {"a beginning that is the bytes last written",
       {"member", 0, -1, 0, {}},
       {"member"},
       false,
       kOtherFileReplaced,
       1},
      {"an empty file, cut at once", {"", 0, -1, 0, {}}, {}, true, kOtherFileReplaced, 1},
      {"a beginning, not cut by this program", {"member", 0, -1, 0, {}}, {}, false, kOtherFileKept, 0},
      {"a beginning that differs", {"membar", 0, -1, 0, {}}, {}, true, kOtherFileKept, 1},
      {"a beginning, a read that fails", {"member", 0, 0, 0, {}}, {}, true, kOtherFileKept, 1},
  };
  for (StandingCase row : cases) {
    std::vector<KnownBytes> own;
    for (const std::string& written : row.own) {
      own.push_back({written.size(), HashOfBytes(written.data(), written.size())});
    }
    StandingRule rule = {bytes.data(), bytes.size(), own.data(), own.size(), row.cutIsOwn, nullptr};
    EXPECT_EQ(JudgeStandingBytes(rule, row.file.bytes.size(), ReadScripted, &row.file), row.verdict) << row.what;
    EXPECT_EQ(row.file.asked.size(), row.reads) << row.what;
  }
  // A file that grew since it was measured is read for what it holds now.
  ScriptedFile grown = {bytes + " and more", 0, -1, 0, {}};
  StandingRule rule = {bytes.data(), bytes.size(), nullptr, 0, false, nullptr};
  EXPECT_EQ(JudgeStandingBytes(rule, bytes.size(), ReadScripted, &grown), kOtherFileKept);
  ScriptedFile empty = {"", 0, -1, 0, {}};
  StandingRule nothing = {"", 0, nullptr, 0, false, nullptr};
  EXPECT_EQ(JudgeStandingBytes(nothing, 0, ReadScripted, &empty), kSameFileLeft);
}

}  // namespace
