// Loading from a stream whose size and contents the test decides, to reach sizes and short reads that
// real files make hard to stage. Where the C library cannot make such a stream, the cases a real file
// can stage run on a temporary file.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "archive.h"
#include "archive_builder.h"
#include "load.h"
#include "lz11.h"
#include "platform_fakes.h"

namespace {

// The size the stream claims is kept apart from its contents, so that a file can promise more
// bytes than it yields.
struct StagedFile {
  std::string contents;
  int64_t reportedSize;  // what a seek to the end says
  int64_t position;
};

#ifdef ONE_HAVE_FOPENCOOKIE
// Gives at most the bytes left after the position. Returning 0 means end of file, even where
// reportedSize promises more, and that is how a short read is staged.
ssize_t ReadStaged(void* cookie, char* bytes, size_t byteCount) {
  StagedFile* staged = static_cast<StagedFile*>(cookie);
  int64_t available = static_cast<int64_t>(staged->contents.size()) - staged->position;
  if (available <= 0) return 0;
  size_t taken = byteCount < static_cast<size_t>(available) ? byteCount : static_cast<size_t>(available);
  staged->contents.copy(bytes, taken, static_cast<size_t>(staged->position));
  staged->position += static_cast<int64_t>(taken);
  return static_cast<ssize_t>(taken);
}

// A seek from the end counts from reportedSize, not from the contents, so a few bytes can pass for
// a file of 2 GiB. The new position must also go back through `offset`, as fopencookie requires.
int SeekStaged(void* cookie, off64_t* offset, int whence) {
  StagedFile* staged = static_cast<StagedFile*>(cookie);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? staged->position : staged->reportedSize;
  staged->position = base + *offset;
  *offset = staged->position;
  return 0;
}

FILE* OpenStaged(StagedFile& staged) {
  // There is no close function: the StagedFile stays the caller's and must outlive the stream.
  cookie_io_functions_t functions = {ReadStaged, nullptr, SeekStaged, nullptr};
  return fopencookie(&staged, "rb", functions);
}
#else
// A real file has no size but its own, so reportedSize goes unused here and the test passes over
// the cases where the two differ.
FILE* OpenStaged(StagedFile& staged) {
  FILE* file = tmpfile();
  if (file == nullptr) return nullptr;
  fwrite(staged.contents.data(), 1, staged.contents.size(), file);
  rewind(file);
  return file;
}
#endif

// The staged stream loaded into the empty image, as LoadArchiveFile loads a file; kCouldNotOpen where the
// stream cannot be made.
ArchiveFailure LoadStaged(StagedFile& staged, ArchiveImage& image) {
  FILE* file = OpenStaged(staged);
  if (file == nullptr) return kCouldNotOpen;
  ArchiveFailure result = LoadArchiveImage(file, image);
  fclose(file);
  return result;
}

struct LoadCase {
  const char* what;
  std::string contents;
  int64_t reportedSize;  // -1: the contents' own size
  int failingAllocations;
  ArchiveFailure expected;
};

TEST(LoadArchiveImage, TestsTheMagicSizeMemoryAndRead) {
  const std::string archive = std::string("one.") + std::string(4, '\0') + "tail";
  const LoadCase cases[] = {
      {"valid", archive, -1, 0, kNoFailure},
      {"magic only", "one.", -1, 0, kNoFailure},
      {"empty", "", -1, 0, kNotAnArchive},
      {"three bytes", "one", -1, 0, kNotAnArchive},
      {"upper case", "ONE.xxxx", -1, 0, kNotAnArchive},
      {"wrong fourth byte", "one!xxxx", -1, 0, kNotAnArchive},
      {"2 GiB exactly", archive, int64_t{1} << 31, 0, kTooLarge},
      {"4 GiB and 8 bytes, which a 32-bit size would wrap to 8", archive, (int64_t{1} << 32) + 8, 0, kTooLarge},
      {"largest size that fits, memory refused", archive, INT32_MAX, 1, kOutOfMemory},
      {"memory refused", archive, -1, 1, kOutOfMemory},
      {"file shorter than its size", archive, 40, 0, kReadFailed},
  };
  for (const LoadCase& loadCase : cases) {
    ResetPlatformFakes();
    const int liveBefore = gLiveBlocks;
    StagedFile staged = {loadCase.contents, 0, 0};
    staged.reportedSize =
        loadCase.reportedSize < 0 ? static_cast<int64_t>(loadCase.contents.size()) : loadCase.reportedSize;
#ifndef ONE_HAVE_FOPENCOOKIE
    if (staged.reportedSize != static_cast<int64_t>(loadCase.contents.size())) continue;  // needs a staged stream
#endif
    gFailingAllocations = loadCase.failingAllocations;
    ArchiveImage image = {nullptr, 0, 0, 0};

    ArchiveFailure result = LoadStaged(staged, image);

    EXPECT_EQ(result, loadCase.expected) << loadCase.what;
    EXPECT_EQ(gShownBoxes.size(), loadCase.expected == kOutOfMemory ? 1u : 0u) << loadCase.what;
    if (result == kNoFailure) {
      EXPECT_EQ(std::string(image.block, static_cast<size_t>(image.size)), loadCase.contents) << loadCase.what;
    }
    if (result == kOutOfMemory || result == kNotAnArchive || result == kTooLarge) {
      EXPECT_EQ(image.block, nullptr) << loadCase.what << ": nothing allocated";
    }
    FreeChar(image.block, image.capacity);  // as ExtractFile does, whatever happened
    EXPECT_EQ(gLiveBlocks, liveBefore) << loadCase.what;
  }
}

struct CompressedCase {
  const char* what;
  std::string contents;
  int succeedingAllocations;  // before the failing one: 0 fails the stream's block, 1 the image's
  int failingAllocations;
  ArchiveFailure expected;
  std::string image;  // for kNoFailure: what the image holds
};

// A compressed archive is decoded into the image, as far as its stream goes; the block is never larger
// than the stream can decode to, whatever its header claims; and the stream's own block is freed.
TEST(LoadArchiveImage, DecodesACompressedArchiveWithinWhatItsStreamCanGive) {
  const std::string archive = std::string("one.") + std::string(4, '\0') + "the members' bytes";
  const std::string stream = CompressLz11Simply(archive);
  std::string claimsTwoGiB = "\x11" + std::string(3, '\0');
  AppendUint32(claimsTwoGiB, 0x80000000u);
  std::string claimsJustUnder = "\x11" + std::string(3, '\0');
  AppendUint32(claimsJustUnder, 0x7FFFFFFFu);
  claimsJustUnder += '\0' + std::string("one.abcd");  // a flag, 8 literals, and the end
  const CompressedCase cases[] = {
      {"whole", stream, 0, 0, kNoFailure, archive},
      {"cut inside the member", stream.substr(0, 16), 0, 0, kNoFailure, archive.substr(0, 11)},
      {"a header size of 0", std::string("\x11\0\0\0\0\0\0\0", 8), 0, 0, kNoFailure, ""},
      {"claims 2 GiB less one in 17 bytes", claimsJustUnder, 0, 0, kNoFailure, "one.abcd"},
      {"claims 2 GiB", claimsTwoGiB + stream.substr(4), 0, 0, kTooLarge, ""},
      {"decodes to no archive", CompressLz11Simply("two." + archive.substr(4)), 0, 0, kNotAnArchive, ""},
      {"decodes to less than the magic", CompressLz11Simply("one"), 0, 0, kNotAnArchive, ""},
      {"0x11 and too short for a header", std::string("\x11\x05", 2), 0, 0, kNotAnArchive, ""},
      {"memory for the stream refused", stream, 0, 1, kOutOfMemory, ""},
      {"memory for the image refused", stream, 1, 1, kOutOfMemory, ""},
  };
  for (const CompressedCase& compressed : cases) {
    ResetPlatformFakes();
    const int liveBefore = gLiveBlocks;
    StagedFile staged = {compressed.contents, static_cast<int64_t>(compressed.contents.size()), 0};
    gSucceedingAllocations = compressed.succeedingAllocations;
    gFailingAllocations = compressed.failingAllocations;
    ArchiveImage image = {nullptr, 0, 0, 0};

    ArchiveFailure result = LoadStaged(staged, image);

    EXPECT_EQ(result, compressed.expected) << compressed.what;
    EXPECT_EQ(gShownBoxes.size(), compressed.expected == kOutOfMemory ? 1u : 0u) << compressed.what;
    EXPECT_EQ(gLiveBlocks, liveBefore + (image.block != nullptr ? 1 : 0)) << compressed.what << ": the stream's freed";
    if (result == kNoFailure) {
      EXPECT_EQ(std::string(image.block, static_cast<size_t>(image.size)), compressed.image) << compressed.what;
      EXPECT_EQ(image.fileSize, static_cast<int64_t>(compressed.contents.size())) << compressed.what;
      EXPECT_LE(BlockSizeOf(image.block), LargestLz11Output(compressed.contents.size()) + 1) << compressed.what;
    }
    FreeChar(image.block, image.capacity);
    EXPECT_EQ(gLiveBlocks, liveBefore) << compressed.what;
    EXPECT_TRUE(gReleaseSizesMatched) << compressed.what;
  }
}

}  // namespace
