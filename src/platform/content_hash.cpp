#include "content_hash.h"

// Debian's xxHash, its single header compiled in here rather than linked.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

ContentHash FromXxh(const XXH128_hash_t& hash) { return {hash.low64, hash.high64}; }

// A Hashing is xxHash's own state, made by xxHash (which aligns it as it must).
XXH3_state_t* StateOf(Hashing* hashing) { return reinterpret_cast<XXH3_state_t*>(hashing); }

}  // namespace

ContentHash HashOfBytes(const char* bytes, uint64_t byteCount) {
  return FromXxh(XXH3_128bits(bytes, static_cast<size_t>(byteCount)));
}

Hashing* StartHashing() {
  XXH3_state_t* state = XXH3_createState();
  if (state != nullptr) XXH3_128bits_reset(state);
  return reinterpret_cast<Hashing*>(state);
}

void HashPiece(Hashing* hashing, const char* piece, size_t byteCount) {
  XXH3_128bits_update(StateOf(hashing), piece, byteCount);
}

ContentHash FinishHashing(Hashing* hashing) {
  ContentHash hash = FromXxh(XXH3_128bits_digest(StateOf(hashing)));
  XXH3_freeState(StateOf(hashing));
  return hash;
}
