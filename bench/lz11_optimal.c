/* The size yardstick for the compressor: the size of the shortest LZ11 stream of a file's bytes, found
 * exactly and slowly. A reference's cost depends on its length alone (17, 25 or 33 bits with its flag
 * bit, a literal 9), so the shortest stream is a shortest path over the places, in which each place may
 * take a literal or a copy of any length from 3 up to the longest match there. The longest match is
 * found for every distance of the window, by the run of equal bytes at each distance, walking back from
 * the end; the path by a range-minimum tree over the bits from each place on. Each group of eight items
 * has a flag byte, so a stream of B item bytes and I items is ceil((8B + I) / 8) bytes: the fewest
 * bits give the fewest bytes. Prints the stream's size with its header and its padding to four.
 *   lz11_optimal FILE                                                                                 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

enum { kWindow = 4096, kLongestCopy = 65808 };

static const struct {
  uint32_t shortest, longest, bits;
} kClasses[3] = {{3, 16, 17}, {17, 272, 25}, {273, kLongestCopy, 33}};

static unsigned char* ReadWhole(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  *size = (size_t)ftell(file);
  fseek(file, 0, SEEK_SET);
  unsigned char* bytes = malloc(*size + 1);
  if (bytes == NULL || fread(bytes, 1, *size, file) != *size) return NULL;
  fclose(file);
  return bytes;
}

/* The longest match at each place: the most, over every distance, of the run of bytes equal to the
 * bytes that distance back. The runs of one place are those of the next place plus one, or none. */
static uint32_t* LongestMatches(const unsigned char* bytes, size_t size) {
  uint32_t* longest = malloc((size + 1) * sizeof *longest);
  unsigned char* reversed = malloc(size + kWindow + 1);
  uint32_t run[kWindow + 1] = {0};
  if (longest == NULL || reversed == NULL) return NULL;
  for (size_t index = 0; index < size; ++index) reversed[index] = bytes[size - 1 - index];
  for (size_t at = size; at-- > 0;) {
    size_t reach = at < kWindow ? at : kWindow;
    const unsigned char* back = reversed + (size - 1 - at); /* back[d] is the byte d before `at` */
    unsigned char current = bytes[at];
    uint32_t best = 0;
    for (size_t distance = 1; distance <= reach; ++distance) {
      run[distance] = back[distance] == current ? run[distance] + 1 : 0;
      best = run[distance] > best ? run[distance] : best;
    }
    for (size_t distance = reach + 1; distance <= kWindow; ++distance) run[distance] = 0;
    longest[at] = best < kLongestCopy ? best : kLongestCopy;
  }
  free(reversed);
  return longest;
}

/* A range-minimum tree over the fewest bits from each place to the end. */
static uint64_t* tree;
static size_t leaves;

static void SetBits(size_t place, uint64_t bits) {
  size_t node = place + leaves;
  tree[node] = bits;
  for (node /= 2; node > 0; node /= 2)
    tree[node] = tree[2 * node] < tree[2 * node + 1] ? tree[2 * node] : tree[2 * node + 1];
}

static uint64_t LeastBits(size_t first, size_t last) { /* over the places first..last */
  uint64_t least = UINT64_MAX;
  for (size_t low = first + leaves, high = last + leaves + 1; low < high; low /= 2, high /= 2) {
    if (low & 1) least = tree[low] < least ? tree[low] : least, ++low;
    if (high & 1) --high, least = tree[high] < least ? tree[high] : least;
  }
  return least;
}

int main(int argc, char** argv) {
  size_t size = 0;
  unsigned char* bytes = argc == 2 ? ReadWhole(argv[1], &size) : NULL;
  if (bytes == NULL) {
    fprintf(stderr, "usage: lz11_optimal FILE\n");
    return 2;
  }
  uint32_t* longest = LongestMatches(bytes, size);
  for (leaves = 1; leaves < size + 1; leaves *= 2) {
  }
  tree = malloc(2 * leaves * sizeof *tree);
  if (longest == NULL || tree == NULL) return 1;
  for (size_t node = 0; node < 2 * leaves; ++node) tree[node] = UINT64_MAX;
  SetBits(size, 0);
  uint64_t bits = 0;
  for (size_t at = size; at-- > 0;) {
    bits = LeastBits(at + 1, at + 1) + 9;
    for (int kind = 0; kind < 3; ++kind) {
      uint32_t reach = longest[at] < kClasses[kind].longest ? longest[at] : kClasses[kind].longest;
      if (reach < kClasses[kind].shortest) continue;
      uint64_t copy = LeastBits(at + kClasses[kind].shortest, at + reach) + kClasses[kind].bits;
      bits = copy < bits ? copy : bits;
    }
    SetBits(at, bits);
  }
  uint64_t header = size >= (1u << 24) || size == 0 ? 8 : 4;
  uint64_t stream = header + (LeastBits(0, 0) + 7) / 8;
  printf("%llu\n", (unsigned long long)((stream + 3) / 4 * 4));
  return 0;
}
