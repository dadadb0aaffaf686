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
  // Byte by byte where it overlaps what it writes (a run), else in one copy.
  const char* from = output + *filled - displacement;
  if (displacement >= length) {
    memcpy(output + *filled, from, length);
  } else {
    for (size_t index = 0; index < length; ++index) output[*filled + index] = from[index];
  }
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
const int kChainDepth = 48;
// A match this long is taken as the longest there: any copy of 273 bytes or more costs the same.
const size_t kLongEnough = 273;
const unsigned kHashBits = 15;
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

// Where each three bytes were last seen: per hash the last place (plus one, 0 for none), and per place
// in the window the one before it of the same hash.
struct MatchFinder {
  uint32_t* head;
  uint32_t* previous;
};

// How many bytes the two places have in common, up to `limit`: eight at a time while they last.
size_t CommonLength(const unsigned char* earlier, const unsigned char* later, size_t limit) {
  size_t length = 0;
  while (length + 8 <= limit) {
    uint64_t left = 0;
    uint64_t right = 0;
    memcpy(&left, earlier + length, 8);
    memcpy(&right, later + length, 8);
    if (left != right) break;
    length += 8;
  }
  while (length < limit && earlier[length] == later[length]) ++length;
  return length;
}

// The longest match at `at` (before `at` is noted), within the window, of at most `limit` bytes.
size_t LongestMatch(const MatchFinder& finder, const unsigned char* data, size_t at, size_t limit,
                    size_t* displacement) {
  if (limit < kShortestCopy) return 0;
  size_t best = 0;
  uint32_t candidate = finder.head[HashAt(data + at)];
  for (int depth = 0; candidate != 0 && depth < kChainDepth; ++depth) {
    size_t from = candidate - 1;
    if (at - from > kWindow) break;
    if (data[from + best] == data[at + best]) {
      size_t length = CommonLength(data + from, data + at, limit);
      if (length > best) {
        best = length;
        *displacement = at - from;
        if (best == limit || best >= kLongEnough) break;
      }
    }
    uint32_t next = finder.previous[from % kWindow];
    if (next == 0 || next - 1 >= from) break;
    candidate = next;
  }
  return best >= kShortestCopy ? best : 0;
}

void NotePlace(MatchFinder& finder, const unsigned char* data, size_t size, size_t at) {
  if (at + 2 >= size) return;
  uint32_t hash = HashAt(data + at);
  finder.previous[at % kWindow] = finder.head[hash];
  finder.head[hash] = static_cast<uint32_t>(at + 1);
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

void FindMatches(MatchFinder& finder, const unsigned char* data, size_t size, size_t start, size_t end, Parse& parse) {
  size_t carried = 0;
  size_t carriedDisplacement = 0;
  for (size_t at = start; at < end; ++at) {
    size_t limit = end - at < kLongestCopy ? end - at : kLongestCopy;
    size_t displacement = 0;
    size_t length = carried > kShortestCopy ? carried - 1 : 0;
    if (length > limit) length = limit;
    if (length > 0) displacement = carriedDisplacement;
    if (length < kLongEnough) {  // within a long match, the match carried on is long enough
      size_t found = LongestMatch(finder, data, at, limit, &carriedDisplacement);
      if (found > length) {
        length = found;
        displacement = carriedDisplacement;
      }
    }
    NotePlace(finder, data, size, at);
    parse.matchLength[at - start] = static_cast<uint32_t>(length);
    parse.displacement[at - start] = static_cast<uint16_t>(displacement);
    carried = length;
    carriedDisplacement = displacement;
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
      if (length < copy.shortest || front[kind] == back[kind]) continue;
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
  finder.head = static_cast<uint32_t*>(calloc(size_t{1} << kHashBits, sizeof(uint32_t)));
  finder.previous = static_cast<uint32_t*>(calloc(kWindow, sizeof(uint32_t)));
  return parse.matchLength != nullptr && parse.displacement != nullptr && parse.bits != nullptr &&
         parse.chosen != nullptr && queues && finder.head != nullptr && finder.previous != nullptr;
}

void ReleaseParse(Parse& parse, MatchFinder& finder) {
  free(parse.matchLength);
  free(parse.displacement);
  free(parse.bits);
  free(parse.chosen);
  for (uint32_t* queue : parse.queue) free(queue);
  free(finder.head);
  free(finder.previous);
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
