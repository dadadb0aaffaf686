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

bool SameStamp(const FileStamp& one, const FileStamp& other) {
  return one.identity.volume == other.identity.volume && one.identity.index == other.identity.index &&
         one.size == other.size && one.modified == other.modified;
}

namespace {

// Where the rule may know the file by its hash: one of its own has the file's size.
bool MayBeOwnBytes(const StandingRule& rule, uint64_t fileSize) {
  for (size_t index = 0; index < rule.ownCount; ++index) {
    if (rule.own[index].size == fileSize) return true;
  }
  return false;
}

}  // namespace

bool RuleReadsFile(const StandingRule& rule, uint64_t fileSize) {
  return fileSize == rule.byteCount || (rule.cutIsOwn && fileSize < rule.byteCount) || MayBeOwnBytes(rule, fileSize);
}

namespace {

bool IsOwnBytes(const StandingRule& rule, uint64_t size, const ContentHash& hash) {
  for (size_t index = 0; index < rule.ownCount; ++index) {
    if (rule.own[index].size == size && SameHash(rule.own[index].hash, hash)) return true;
  }
  return false;
}

// What one read of a standing file to its end found: how many bytes, whether they all were the new bytes'
// at their places, and, where they parted from them, whether they are one of the rule's own.
struct StandingRead {
  uint64_t read;
  bool matches;
  bool failed;
  bool own;
};

StandingRead ReadStandingFile(const StandingRule& rule, uint64_t fileSize, ReadPiece readPiece, void* source) {
  const uint64_t kLargestPiece = 1u << 20;
  // Hashed only once its bytes part from the new ones, from what came before them: a file that holds the
  // new bytes, a rerun's usual case, costs no hash.
  bool mayBeOwn = MayBeOwnBytes(rule, fileSize);
  Hashing* hashing = nullptr;
  // One byte more than the file had, so that a file grown since it was found is told by its first read;
  // a small file's piece on the stack, as most members are small.
  size_t capacity = static_cast<size_t>(fileSize < kLargestPiece ? fileSize + 1 : kLargestPiece);
  char small[4096];
  char* piece = capacity <= sizeof small ? small : static_cast<char*>(malloc(capacity));
  bool matches = piece != nullptr;  // every byte read so far is the new bytes' at its place
  bool failed = piece == nullptr;
  uint64_t read = 0;
  while (!failed && (matches || hashing != nullptr)) {
    int64_t got = readPiece(source, piece, capacity);
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    uint64_t length = static_cast<uint64_t>(got);
    bool stillMatches = matches && length <= rule.byteCount - read &&
                        memcmp(piece, rule.bytes + read, static_cast<size_t>(length)) == 0;
    if (matches && !stillMatches && mayBeOwn) {
      hashing = StartHashing();
      if (hashing != nullptr) HashPiece(hashing, rule.bytes, static_cast<size_t>(read));
    }
    matches = stillMatches;
    if (hashing != nullptr) HashPiece(hashing, piece, static_cast<size_t>(length));
    read += length;
    if (length < capacity && read >= fileSize) break;  // a regular file's read stops short only at its end
  }
  if (piece != small) free(piece);
  bool own = hashing != nullptr && IsOwnBytes(rule, read, FinishHashing(hashing));
  // A file that holds a strict beginning of the new bytes may also be one of the rule's own, whole.
  if (!failed && matches && read < rule.byteCount && mayBeOwn && !own) {
    own = IsOwnBytes(rule, read, HashOfBytes(rule.bytes, read));
  }
  return {read, matches, failed, own};
}

}  // namespace

StandingFile JudgeStandingBytes(const StandingRule& rule, uint64_t fileSize, ReadPiece readPiece, void* source) {
  if (!RuleReadsFile(rule, fileSize)) return kOtherFileKept;
  StandingRead found = ReadStandingFile(rule, fileSize, readPiece, source);
  if (found.failed) return kOtherFileKept;
  if (found.matches && found.read == rule.byteCount) return kSameFileLeft;
  if ((found.matches && rule.cutIsOwn && found.read < rule.byteCount) || found.own) return kOtherFileReplaced;
  return kOtherFileKept;
}
