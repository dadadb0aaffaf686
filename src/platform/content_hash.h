// The 128-bit hash by which a file's bytes are known again: xxHash's XXH3-128, over bytes in memory at
// once or over a file read in pieces.
#pragma once

#include <cstddef>
#include <cstdint>

struct ContentHash {
  uint64_t low;
  uint64_t high;
};

// A file's bytes as they are known without them: how many, and their hash.
struct KnownBytes {
  uint64_t size;
  ContentHash hash;
};

inline bool SameHash(const ContentHash& one, const ContentHash& other) {
  return one.low == other.low && one.high == other.high;
}

ContentHash HashOfBytes(const char* bytes, uint64_t byteCount);

// A hash made over pieces, in order; null from StartHashing where there is no memory for it.
struct Hashing;
Hashing* StartHashing();
void HashPiece(Hashing* hashing, const char* piece, size_t byteCount);
// The hash of every piece given, and the hashing freed.
ContentHash FinishHashing(Hashing* hashing);
