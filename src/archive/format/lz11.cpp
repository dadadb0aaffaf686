#include "lz11.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t ByteAt(const char* stream, size_t position) { return static_cast<unsigned char>(stream[position]); }

// A reference's length and displacement, and how many bytes it took; 0 where the stream ends inside it.
size_t ReadReference(const char* stream, size_t streamSize, size_t at, size_t* length, size_t* displacement) {
  uint32_t first = ByteAt(stream, at);
  size_t width = (first >> 4) >= 2 ? 2 : (first >> 4) == 0 ? 3 : 4;
  if (at + width > streamSize) return 0;
  uint32_t b1 = ByteAt(stream, at + 1);
  if (width == 2) {
    *length = (first >> 4) + 1;
    *displacement = ((first & 0xF) << 8 | b1) + 1;
  } else if (width == 3) {
    uint32_t b2 = ByteAt(stream, at + 2);
    *length = ((first & 0xF) << 4 | b1 >> 4) + 0x11;
    *displacement = ((b1 & 0xF) << 8 | b2) + 1;
  } else {
    uint32_t b2 = ByteAt(stream, at + 2);
    uint32_t b3 = ByteAt(stream, at + 3);
    *length = ((first & 0xF) << 12 | b1 << 4 | b2 >> 4) + 0x111;
    *displacement = ((b2 & 0xF) << 8 | b3) + 1;
  }
  return width;
}

}  // namespace

int ReadLz11Header(const char* stream, size_t streamSize, Lz11Header* header) {
  if (streamSize < 4 || ByteAt(stream, 0) != kLz11Mark) return 1;
  uint64_t size = ByteAt(stream, 1) | ByteAt(stream, 2) << 8 | ByteAt(stream, 3) << 16;
  size_t dataStart = 4;
  if (size == 0) {
    if (streamSize < 8) return 1;
    size = ByteAt(stream, 4) | ByteAt(stream, 5) << 8 | ByteAt(stream, 6) << 16 |
           static_cast<uint64_t>(ByteAt(stream, 7)) << 24;
    dataStart = 8;
  }
  *header = {size, dataStart};
  return 0;
}

uint64_t Lz11OutputBound(const Lz11Header& header, size_t streamSize) {
  uint64_t largest = streamSize > header.dataStart ? LargestLz11Output(streamSize - header.dataStart) : 0;
  return header.decodedSize < largest ? header.decodedSize : largest;
}

uint64_t LargestLz11Output(size_t streamSize) {
  // Each group of a flag byte and eight references of four bytes (33 bytes) gives 8 x 65,808.
  return (static_cast<uint64_t>(streamSize) * 8 * 65808 + 32) / 33;
}

namespace {

// Copies `length` bytes from `displacement` back to `to`, which has `room` bytes: eight at a time where
// those eight were written before (a displacement of 8 or more) and the room holds the last eight whole,
// which may write up to seven bytes past the copy, where later items write; else byte by byte where it
// overlaps what it writes (a run), or in one copy.
void CopyBack(char* to, size_t displacement, size_t length, size_t room) {
  const char* from = to - displacement;
  if (displacement >= 8 && room >= length + 8) {
    for (size_t index = 0; index < length; index += 8) memcpy(to + index, from + index, 8);
  } else if (displacement >= length) {
    memcpy(to, from, length);
  } else {
    for (size_t index = 0; index < length; ++index) to[index] = from[index];
  }
}

// One item at `*at`: a literal, or a reference copied (up to the room left), onto `output` at `*filled`.
Lz11Result DecodeItem(const char* stream, size_t streamSize, bool isReference, size_t* at, char* output,
                      size_t outputSize, size_t* filled) {
  if (!isReference) {
    if (*at >= streamSize) return kLz11EndsEarly;
    output[(*filled)++] = stream[(*at)++];
    return kLz11Whole;
  }
  size_t length = 0;
  size_t displacement = 0;
  size_t width = *at < streamSize ? ReadReference(stream, streamSize, *at, &length, &displacement) : 0;
  if (width == 0) return kLz11EndsEarly;
  if (displacement > *filled) return kLz11ReachesBefore;
  *at += width;
  if (length > outputSize - *filled) length = outputSize - *filled;
  CopyBack(output + *filled, displacement, length, outputSize - *filled);
  *filled += length;
  return kLz11Whole;
}

}  // namespace

Lz11Result DecodeLz11(const char* stream, size_t streamSize, const Lz11Header& header, char* output, size_t outputSize,
                      size_t* produced) {
  size_t filled = 0;
  size_t at = header.dataStart;
  Lz11Result result = kLz11Whole;
  while (filled < outputSize && result == kLz11Whole) {
    if (at >= streamSize) {
      result = kLz11EndsEarly;
      break;
    }
    uint32_t flags = ByteAt(stream, at++);
    if (flags == 0 && streamSize - at >= 8 && outputSize - filled >= 8) {  // eight literals
      memcpy(output + filled, stream + at, 8);
      at += 8;
      filled += 8;
      continue;
    }
    for (int bit = 7; bit >= 0 && filled < outputSize && result == kLz11Whole; --bit) {
      result = DecodeItem(stream, streamSize, (flags >> bit & 1) != 0, &at, output, outputSize, &filled);
    }
  }
  *produced = filled;
  return result;
}

namespace {

const size_t kWindow = 4096;
const size_t kShortestCopy = 3;
const size_t kLongestCopy = 65808;
const size_t kParsedAtOnce = 1u << 20;
// Any copy of 273 bytes or more costs the same: the tree orders places by their first 273 bytes, and a
// match that long is taken at its full length.
const size_t kLongEnough = 273;
// How deep a search may walk: far more than any real data takes, so that crafted bytes cannot make the
// walk quadratic; past it the search is no longer exact.
const int kDeepestWalk = 1024;
const unsigned kHashBits = 16;
const size_t kTreeRing = 8192;  // a power of two above the window, so that distance 4,096 has its own slot
// The queues of ChooseCopies: rings of a power of two above the most places a class's window holds.
const size_t kQueueRing = size_t{1} << 17;
const size_t kQueueMask = kQueueRing - 1;

// The three classes of a reference: its lengths, and its bits (its bytes and its flag bit).
struct CopyClass {
  size_t shortest;
  size_t longest;
  uint32_t bits;
};
const CopyClass kCopyClasses[] = {{3, 16, 17}, {17, 272, 25}, {273, kLongestCopy, 33}};
const uint32_t kLiteralBits = 9;

uint32_t HashAt(const unsigned char* bytes) {
  return ((static_cast<uint32_t>(bytes[0]) << 16 | static_cast<uint32_t>(bytes[1]) << 8 | bytes[2]) * 2654435761u) >>
         (32 - kHashBits);
}

// The places of the window, per hash of their first three bytes a binary tree ordered by the bytes from
// each place: its root the latest place (plus one; 0 for none), and per place its two subtrees, of smaller
// and of larger bytes. Every place below another is older, so a walk stops at the first out of the window,
// and the longest match is with the place just below or just above the new one, which the walk passes.
// Per displacement, too, where its bytes last measured stop being equal to those that far back: every place
// before that end, from where it was measured on, has a match there that runs to it.
struct MatchFinder {
  uint32_t* root;
  uint32_t* children;  // per place modulo kTreeRing: [2p] smaller, [2p + 1] larger
  size_t* runEnd;      // per displacement 1 to 4,096
};

// How many bytes the two places have in common from `known` on, up to `limit`: eight at a time while they
// last, the first that differs found from the differing bits.
size_t CommonLength(const unsigned char* earlier, const unsigned char* later, size_t known, size_t limit) {
  size_t length = known;
  while (length + 8 <= limit) {
    uint64_t left = 0;
    uint64_t right = 0;
    memcpy(&left, earlier + length, 8);
    memcpy(&right, later + length, 8);
    uint64_t differing = left ^ right;
    if (differing != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return length + static_cast<size_t>(__builtin_clzll(differing)) / 8;
#else
      return length + static_cast<size_t>(__builtin_ctzll(differing)) / 8;
#endif
    }
    length += 8;
  }
  while (length < limit && earlier[length] == later[length]) ++length;
  return length;
}

// The match found at a place: its length and displacement.
struct Match {
  size_t length;
  size_t displacement;
};

// Puts place `at` into its tree as the new root, splitting the tree below it into the places of smaller
// and of larger bytes, and yields the longest match met on the way, of at most kLongEnough bytes (or of
// what is left of the data).
Match InsertPlace(MatchFinder& finder, const unsigned char* data, size_t size, size_t at) {
  Match best = {0, 0};
  if (at + 2 >= size) return best;
  size_t limit = size - at < kLongEnough ? size - at : kLongEnough;
  uint32_t* root = &finder.root[HashAt(data + at)];
  uint32_t candidate = *root;
  *root = static_cast<uint32_t>(at + 1);
  // Where the next place of larger [0] and of smaller [1] bytes than `at` goes, and the bytes every place
  // on that side shares with `at`.
  uint32_t* slot[2] = {&finder.children[2 * (at % kTreeRing) + 1], &finder.children[2 * (at % kTreeRing)]};
  size_t known[2] = {0, 0};
  for (int depth = 0; candidate != 0 && at - (candidate - 1) <= kWindow && depth < kDeepestWalk; ++depth) {
    size_t from = candidate - 1;
    uint32_t* below = &finder.children[2 * (from % kTreeRing)];
    size_t length = CommonLength(data + from, data + at, known[0] < known[1] ? known[0] : known[1], limit);
    if (length > best.length) best = {length, at - from};
    if (length == limit) {  // the same bytes as far as the tree orders: `at` takes its place
      *slot[1] = below[0];
      *slot[0] = below[1];
      return best;
    }
    // A smaller place goes to the smaller side, and the walk goes on among the places larger than it.
    int smaller = data[from + length] < data[at + length] ? 1 : 0;
    *slot[smaller] = candidate;
    slot[smaller] = &below[smaller];
    known[smaller] = length;
    candidate = below[smaller];
  }
  *slot[0] = 0;
  *slot[1] = 0;
  return best;
}

// One stretch's parse: per place the longest match (a place's match is never shorter than the one before
// it less one byte, which the same displacement gives), then the fewest bits from each place to the
// stretch's end, and the length that gives them (0: a literal).
struct Parse {
  uint32_t* matchLength;
  uint16_t* displacement;
  uint32_t* bits;
  uint32_t* chosen;
  uint32_t* queue[3];  // per class, places by the fewest bits from them, for the least in a window
};

// Where the match at `displacement` from `at`, of which `known` bytes are equal, ends (at most at `end`):
// measured once for all the places it covers, so that a long run costs its length once, not at each place.
size_t RunEnd(MatchFinder& finder, const unsigned char* data, size_t at, size_t end, size_t displacement,
              size_t known) {
  size_t& runEnd = finder.runEnd[displacement];
  if (runEnd <= at) runEnd = at + CommonLength(data + at - displacement, data + at, known, end - at);
  return runEnd;
}

void FindMatches(MatchFinder& finder, const unsigned char* data, size_t size, size_t start, size_t end, Parse& parse) {
  Match carried = {0, 0};
  for (size_t at = start; at < end; ++at) {
    size_t limit = end - at < kLongestCopy ? end - at : kLongestCopy;
    Match match = InsertPlace(finder, data, size, at);
    if (match.length == kLongEnough) {  // as long as the tree tells: its true end
      match.length = RunEnd(finder, data, at, end, match.displacement, kLongEnough) - at;
    }
    if (carried.length > match.length + 1) match = {carried.length - 1, carried.displacement};  // a walk cut short
    if (match.length > limit) match.length = limit;
    if (match.length < kShortestCopy) match.length = 0;
    parse.matchLength[at - start] = static_cast<uint32_t>(match.length);
    parse.displacement[at - start] = static_cast<uint16_t>(match.displacement);
    carried = match;
  }
}

// The fewest bits from each place on, by a walk back from the end: at each place a literal, or a copy of
// any length of each class up to the match there, whose best end is the least of a window of places that
// only slides back (a match is at most one longer than the next place's), kept in a queue per class.
void ChooseCopies(size_t count, Parse& parse) {
  size_t front[3] = {0, 0, 0};
  size_t back[3] = {0, 0, 0};  // one past the last; the queues are rings of kQueueRing places
  parse.bits[count] = 0;
  for (size_t at = count; at-- > 0;) {
    parse.bits[at] = parse.bits[at + 1] + kLiteralBits;
    parse.chosen[at] = 0;
    for (int kind = 0; kind < 3; ++kind) {
      const CopyClass& copy = kCopyClasses[kind];
      if (parse.matchLength[at] < copy.shortest) {  // no copy of this class here, nor later beyond this end
        front[kind] = back[kind];
        continue;
      }
      uint32_t* queue = parse.queue[kind];
      size_t nearest = at + copy.shortest;
      if (nearest <= count) {  // the window's new near end
        while (front[kind] != back[kind] && parse.bits[queue[front[kind]]] >= parse.bits[nearest]) {
          front[kind] = (front[kind] + 1) & kQueueMask;
        }
        front[kind] = (front[kind] - 1) & kQueueMask;
        queue[front[kind]] = static_cast<uint32_t>(nearest);
      }
      size_t length = parse.matchLength[at] < copy.longest ? parse.matchLength[at] : copy.longest;
      size_t farthest = at + length;
      while (front[kind] != back[kind] && queue[(back[kind] - 1) & kQueueMask] > farthest) {
        back[kind] = (back[kind] - 1) & kQueueMask;
      }
      if (front[kind] == back[kind]) continue;
      uint32_t best = queue[(back[kind] - 1) & kQueueMask];
      if (parse.bits[best] + copy.bits < parse.bits[at]) {
        parse.bits[at] = parse.bits[best] + copy.bits;
        parse.chosen[at] = static_cast<uint32_t>(best - at);
      }
    }
  }
}

// The stream as it is written: the flag byte of the current group and how many items it has.
struct StreamWriter {
  char* stream;
  size_t filled;
  size_t flagAt;
  int items;
};

void StartItem(StreamWriter& writer, bool isCopy) {
  if (writer.items == 8) {
    writer.flagAt = writer.filled;
    writer.stream[writer.filled++] = 0;
    writer.items = 0;
  }
  if (isCopy) writer.stream[writer.flagAt] = static_cast<char>(writer.stream[writer.flagAt] | 0x80 >> writer.items);
  ++writer.items;
}

void WriteCopy(StreamWriter& writer, size_t length, size_t displacement) {
  StartItem(writer, true);
  size_t back = displacement - 1;
  char* out = writer.stream + writer.filled;
  if (length <= 16) {
    out[0] = static_cast<char>((length - 1) << 4 | back >> 8);
    out[1] = static_cast<char>(back & 0xFF);
    writer.filled += 2;
  } else if (length <= 272) {
    size_t value = length - 0x11;
    out[0] = static_cast<char>(value >> 4);
    out[1] = static_cast<char>((value & 0xF) << 4 | back >> 8);
    out[2] = static_cast<char>(back & 0xFF);
    writer.filled += 3;
  } else {
    size_t value = length - 0x111;
    out[0] = static_cast<char>(0x10 | value >> 12);
    out[1] = static_cast<char>(value >> 4 & 0xFF);
    out[2] = static_cast<char>((value & 0xF) << 4 | back >> 8);
    out[3] = static_cast<char>(back & 0xFF);
    writer.filled += 4;
  }
}

void WriteHeader(uint64_t size, StreamWriter& writer) {
  writer.stream[0] = static_cast<char>(kLz11Mark);
  bool extended = size == 0 || size >= (1u << 24);
  for (int index = 0; index < 3; ++index) {
    writer.stream[1 + index] = static_cast<char>(extended ? 0 : size >> (8 * index) & 0xFF);
  }
  writer.filled = 4;
  if (extended) {
    for (int index = 0; index < 4; ++index) writer.stream[4 + index] = static_cast<char>(size >> (8 * index) & 0xFF);
    writer.filled = 8;
  }
}

bool AllocateParse(Parse& parse, MatchFinder& finder) {
  parse.matchLength = static_cast<uint32_t*>(malloc(kParsedAtOnce * sizeof(uint32_t)));
  parse.displacement = static_cast<uint16_t*>(malloc(kParsedAtOnce * sizeof(uint16_t)));
  parse.bits = static_cast<uint32_t*>(malloc((kParsedAtOnce + 1) * sizeof(uint32_t)));
  parse.chosen = static_cast<uint32_t*>(malloc(kParsedAtOnce * sizeof(uint32_t)));
  bool queues = true;
  for (uint32_t*& queue : parse.queue) {
    queue = static_cast<uint32_t*>(malloc(kQueueRing * sizeof(uint32_t)));
    queues = queues && queue != nullptr;
  }
  finder.root = static_cast<uint32_t*>(calloc(size_t{1} << kHashBits, sizeof(uint32_t)));
  finder.children = static_cast<uint32_t*>(calloc(2 * kTreeRing, sizeof(uint32_t)));
  finder.runEnd = static_cast<size_t*>(calloc(kWindow + 1, sizeof(size_t)));
  return parse.matchLength != nullptr && parse.displacement != nullptr && parse.bits != nullptr &&
         parse.chosen != nullptr && queues && finder.root != nullptr && finder.children != nullptr &&
         finder.runEnd != nullptr;
}

void ReleaseParse(Parse& parse, MatchFinder& finder) {
  free(parse.matchLength);
  free(parse.displacement);
  free(parse.bits);
  free(parse.chosen);
  for (uint32_t* queue : parse.queue) free(queue);
  free(finder.root);
  free(finder.children);
  free(finder.runEnd);
}

}  // namespace

uint64_t LargestLz11Stream(uint64_t size) { return (8 + size + (size + 7) / 8 + 3) / 4 * 4; }

int CompressLz11(const char* data, size_t size, char* stream, size_t* streamSize) {
  Parse parse = {};
  MatchFinder finder = {};
  if (!AllocateParse(parse, finder)) {
    ReleaseParse(parse, finder);
    return 1;
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  StreamWriter writer = {stream, 0, 0, 8};
  WriteHeader(size, writer);
  for (size_t start = 0; start < size; start += kParsedAtOnce) {
    size_t end = size - start < kParsedAtOnce ? size : start + kParsedAtOnce;
    FindMatches(finder, bytes, size, start, end, parse);
    ChooseCopies(end - start, parse);
    for (size_t at = 0; at < end - start;) {
      size_t length = parse.chosen[at];
      if (length == 0) {
        StartItem(writer, false);
        writer.stream[writer.filled++] = data[start + at++];
        continue;
      }
      WriteCopy(writer, length, parse.displacement[at]);
      at += length;
    }
  }
  while (writer.filled % 4 != 0) writer.stream[writer.filled++] = 0;
  *streamSize = writer.filled;
  ReleaseParse(parse, finder);
  return 0;
}
