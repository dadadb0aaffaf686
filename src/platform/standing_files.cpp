#include "standing_files.h"

#include <cstdlib>
#include <cstring>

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
