/* The raw limit for the benchmark: the same file I/O as the extractor with plain POSIX calls and no
 * checks at all. One read of the whole archive into a block allocated as the extractor allocates it,
 * then per member one open, one write and one close, and the order list in one write. With "over", the
 * least an unpack over its own earlier output must do: each member's standing file opened, its size
 * asked, read in one call where the sizes match and closed, and only a file that differs written. An
 * archive whose first byte is 0x11 is an ".onz": first decoded whole by a plain LZ11 decoder that trusts
 * every byte, into a block allocated as the extractor allocates its image. Like the extractor, it holds
 * the folder with a lock, hashes every member (XXH3-128), reads the folder's record where it stood, and
 * writes a record of the members twice, each under a temporary name renamed into place.
 *   raw_extract ARCHIVE.one|ARCHIVE.onz OUTPUT_FOLDER [over]                                                       */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

static const uint64_t kHugePageSize = 2u << 20;

static char* AllocateImage(uint64_t size) {
  if (size < (4u << 20)) return malloc(size);
  uint64_t mapped = (size + kHugePageSize - 1) & ~(kHugePageSize - 1);
  char* reserved = mmap(NULL, mapped + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) return NULL;
  char* aligned = (char*)(((uintptr_t)reserved + kHugePageSize - 1) & ~(uintptr_t)(kHugePageSize - 1));
  madvise(aligned, mapped, MADV_HUGEPAGE);
  return aligned;
}

/* Frees what AllocateImage gave (of a mapping, the aligned part; the rest before it is under 2 MiB). */
static void FreeImage(char* image, uint64_t size) {
  if (size < (4u << 20)) {
    free(image);
    return;
  }
  munmap(image, (size + kHugePageSize - 1) & ~(kHugePageSize - 1));
}

static uint32_t Read32(const char* bytes) {
  const unsigned char* b = (const unsigned char*)bytes;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

/* The stream's bytes decoded, trusting them all: no bound is checked. */
static char* DecodeWhole(const unsigned char* stream, uint64_t* size) {
  uint64_t decoded = stream[1] | stream[2] << 8 | (uint32_t)stream[3] << 16;
  const unsigned char* in = stream + 4;
  if (decoded == 0) decoded = Read32((const char*)stream + 4), in += 4;
  char* out = AllocateImage(decoded + 1);
  for (uint64_t filled = 0; filled < decoded;) {
    unsigned flags = *in++;
    for (int bit = 7; bit >= 0 && filled < decoded; --bit) {
      if (!(flags >> bit & 1)) {
        out[filled++] = (char)*in++;
        continue;
      }
      uint64_t length, back;
      if (in[0] >> 4 >= 2) {
        length = (in[0] >> 4) + 1, back = ((in[0] & 15u) << 8 | in[1]) + 1, in += 2;
      } else if (in[0] >> 4 == 0) {
        length = ((in[0] & 15u) << 4 | in[1] >> 4) + 0x11, back = ((in[1] & 15u) << 8 | in[2]) + 1, in += 3;
      } else {
        length = ((in[0] & 15u) << 12 | (uint32_t)in[1] << 4 | in[2] >> 4) + 0x111;
        back = ((in[2] & 15u) << 8 | in[3]) + 1, in += 4;
      }
      if (length > decoded - filled) length = decoded - filled;
      for (uint64_t index = 0; index < length; ++index, ++filled) out[filled] = out[filled - back];
    }
  }
  *size = decoded;
  return out;
}

/* Whether the file at `name` holds exactly `size` bytes of `bytes`. */
static int HoldsBytes(int folder, const char* name, const char* bytes, uint32_t size, char* buffer) {
  int standing = openat(folder, name, O_RDONLY);
  if (standing < 0) return 0;
  struct stat status;
  int same = fstat(standing, &status) == 0 && status.st_size == size &&
             read(standing, buffer, (size_t)size + 1) == (ssize_t)size && memcmp(buffer, bytes, size) == 0;
  close(standing);
  return same;
}

/* A record of `count` hashes, written whole under a temporary name and renamed into place. */
static int WriteRecord(int folder, const XXH128_hash_t* hashes, uint32_t count) {
  int record = openat(folder, ".raw-record.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (record < 0 || write(record, hashes, (size_t)count * sizeof *hashes) < 0) return 1;
  close(record);
  return renameat(folder, ".raw-record.tmp", folder, ".raw-record");
}

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "over") == 0)) return 2;
  int over = argc == 4;
  int archive = open(argv[1], O_RDONLY);
  struct stat status;
  fstat(archive, &status);
  char* image = AllocateImage((uint64_t)status.st_size + 1);
  for (off_t done = 0; done < status.st_size;) {
    ssize_t got = read(archive, image + done, (size_t)(status.st_size - done));
    if (got <= 0) return 1;
    done += got;
  }
  close(archive);
  uint64_t imageSize = (uint64_t)status.st_size;
  if ((unsigned char)image[0] == 0x11) {
    char* compressed = image;
    image = DecodeWhole((const unsigned char*)compressed, &imageSize);
    FreeImage(compressed, (uint64_t)status.st_size + 1); /* as the extractor does, before it writes */
  }
  mkdir(argv[2], 0777);
  int folder = open(argv[2], O_RDONLY | O_DIRECTORY);
  flock(folder, LOCK_EX);
  uint32_t entryCount = Read32(image + 4);
  XXH128_hash_t* hashes = malloc((size_t)entryCount * sizeof *hashes + 1);
  for (uint32_t index = 0; index < entryCount; ++index) {
    const char* entry = image + 8 + (size_t)64 * index;
    hashes[index] = XXH3_128bits(image + Read32(entry + 56), Read32(entry + 60));
  }
  char* earlier = malloc((size_t)entryCount * sizeof *hashes + 1);
  if (over) HoldsBytes(folder, ".raw-record", earlier, 0, earlier); /* its one read */
  if (WriteRecord(folder, hashes, entryCount) != 0) return 1;
  char* orderList = malloc((size_t)entryCount * 58 + 1);
  char* buffer = malloc((size_t)imageSize + 1); /* no member is larger than the archive */
  size_t orderLength = 0;
  for (uint32_t index = 0; index < entryCount; ++index) {
    const char* entry = image + 8 + (size_t)64 * index;
    size_t nameLength = strnlen(entry, 56);
    char name[57];
    memcpy(name, entry, nameLength);
    name[nameLength] = 0;
    memcpy(orderList + orderLength, name, nameLength);
    orderList[orderLength + nameLength] = '\r';
    orderList[orderLength + nameLength + 1] = '\n';
    orderLength += nameLength + 2;
    if (over && HoldsBytes(folder, name, image + Read32(entry + 56), Read32(entry + 60), buffer)) continue;
    int member = openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (write(member, image + Read32(entry + 56), Read32(entry + 60)) < 0) return 1;
    close(member);
  }
  if (over) HoldsBytes(folder, "00_OrderList.txt", orderList, (uint32_t)orderLength, buffer);
  int list = openat(folder, "00_OrderList.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (write(list, orderList, orderLength) < 0) return 1;
  close(list);
  return WriteRecord(folder, hashes, entryCount);
}
