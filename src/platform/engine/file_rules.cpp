#include "file_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a decimal number as MakeTemporaryName writes it (digits, no leading zero, at most `largest`) up to
// `end`; yields where it ends, or null.
const char* ReadNumber(const char* text, char end, uint64_t largest, uint64_t* number) {
  const char* position = text;
  uint64_t value = 0;
  for (; *position >= '0' && *position <= '9'; ++position) {
    if (position == text + 1 && *text == '0') return nullptr;  // a leading zero: not our spelling
    if (value > (largest - static_cast<uint64_t>(*position - '0')) / 10) return nullptr;
    value = value * 10 + static_cast<uint64_t>(*position - '0');
  }
  if (position == text || *position != end) return nullptr;
  *number = value;
  return position;
}

}  // namespace

void MakeTemporaryName(char* name, size_t capacity, const LeftoverName& run, unsigned attempt) {
  if (UsesWindowsNames()) {
    snprintf(name, capacity, ".one-%lu-%u.tmp", run.processId, attempt);
  } else {
    snprintf(name, capacity, ".one-%llu-%lu-%u.tmp", static_cast<unsigned long long>(run.pidNamespace), run.processId,
             attempt);
  }
}

bool IsLeftoverName(const char* name, LeftoverName* run) {
  if (strncmp(name, ".one-", 5) != 0) return false;
  const char* position = name + 4;
  uint64_t pidNamespace = 0;
  if (!UsesWindowsNames() && (position = ReadNumber(position + 1, '-', UINT64_MAX, &pidNamespace)) == nullptr) {
    return false;
  }
  uint64_t processId = 0;
  uint64_t attempt = 0;
  position = ReadNumber(position + 1, '-', 0xFFFFFFFFu, &processId);
  if (position != nullptr) position = ReadNumber(position + 1, '.', kTemporaryNameAttempts - 1, &attempt);
  if (position == nullptr || strcmp(position, ".tmp") != 0) return false;
  *run = {pidNamespace, static_cast<unsigned long>(processId)};
  return true;
}

bool IsOldEnoughLeftover(int64_t secondsAgo) { return secondsAgo > 10 * 60; }

int JudgeStandingBackup(StandingBackup found, bool holdsWholeArchive, EarlierFile* earlier) {
  if (found == kOtherEntryAtBackup) return 1;
  if (found == kNoBackupStands) {
    *earlier = kEarlierKept;
  } else {
    *earlier = holdsWholeArchive ? kEarlierBackupStood : kEarlierBackupSetAside;
  }
  return 0;
}

int ReadExactly(ReadPiece readPiece, void* source, char* bytes, uint64_t byteCount, bool toItsEnd) {
  for (;;) {
    if (byteCount == 0 && !toItsEnd) return 0;
    bool last = byteCount < kLargestSystemTransfer;
    size_t asked = static_cast<size_t>(last ? byteCount + (toItsEnd ? 1 : 0) : kLargestSystemTransfer);
    int64_t got = readPiece(source, bytes, asked);
    if (got < 0 || (got == 0 && byteCount > 0)) return 1;
    if (static_cast<uint64_t>(got) > byteCount) return 1;  // it grew
    bytes += got;
    byteCount -= static_cast<uint64_t>(got);
    if (byteCount == 0 && (static_cast<size_t>(got) < asked || !toItsEnd)) return 0;
  }
}

PiecesWritten WriteInPieces(WritePiece writePiece, void* sink, const char* bytes, uint64_t byteCount) {
  while (byteCount > 0) {
    size_t piece = static_cast<size_t>(byteCount < kLargestSystemTransfer ? byteCount : kLargestSystemTransfer);
    int64_t written = writePiece(sink, bytes, piece);
    if (written < 0) return kWriteFailed;
    if (written == 0) return kNothingWritten;
    bytes += written;
    byteCount -= static_cast<uint64_t>(written);
  }
  return kAllWritten;
}

int CopyToItsEnd(ReadPiece readPiece, void* source, WritePiece writePiece, void* sink, char* buffer, size_t capacity) {
  for (;;) {
    int64_t got = readPiece(source, buffer, capacity);
    if (got <= 0) return got < 0 ? 1 : 0;
    if (WriteInPieces(writePiece, sink, buffer, static_cast<uint64_t>(got)) != kAllWritten) return 1;
  }
}

bool ReadsExactly(ReadPiece readPiece, void* source, const char* bytes, uint64_t byteCount) {
  const uint64_t kLargestPiece = 1u << 20;
  // One byte more than the rest, so that a file longer than it was measured is told from the rest.
  size_t capacity = static_cast<size_t>(byteCount < kLargestPiece ? byteCount + 1 : kLargestPiece);
  char* piece = static_cast<char*>(malloc(capacity));
  if (piece == nullptr) return false;
  uint64_t compared = 0;
  bool same = true;
  for (;;) {
    int64_t got = readPiece(source, piece, capacity);
    if (got == 0) break;
    uint64_t length = static_cast<uint64_t>(got);
    if (got < 0 || length > byteCount - compared || memcmp(piece, bytes + compared, static_cast<size_t>(length)) != 0) {
      same = false;
      break;
    }
    compared += length;
    // A regular file's read stops short only at its end.
    if (length < capacity && compared == byteCount) break;
  }
  free(piece);
  return same && compared == byteCount;
}

StandingFile JudgeStandingFile(const StandingRule& rule, bool sameBytes, int64_t modified) {
  if (sameBytes) return kSameFileLeft;
  return rule.replacesDiffering && modified <= rule.replacesUpTo ? kOtherFileReplaced : kOtherFileKept;
}
