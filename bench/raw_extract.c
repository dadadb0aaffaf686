/* The raw limit for the benchmark: the same file I/O as the extractor with plain POSIX calls and no
 * checks at all. One read of the whole archive into a block allocated as the extractor allocates it,
 * then per member one open, one write and one close, and the order list in one write. With "over", the
 * least an unpack over its own earlier output must do: each member's standing file opened, its size
 * asked, read in one call where the sizes match and closed, and only a file that differs written.
 *   raw_extract ARCHIVE.one OUTPUT_FOLDER [over]                                                       */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

static uint32_t Read32(const char* bytes) {
  const unsigned char* b = (const unsigned char*)bytes;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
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
  mkdir(argv[2], 0777);
  int folder = open(argv[2], O_RDONLY | O_DIRECTORY);
  uint32_t entryCount = Read32(image + 4);
  char* orderList = malloc((size_t)entryCount * 58 + 1);
  char* buffer = malloc((size_t)status.st_size + 1); /* no member is larger than the archive */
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
  return 0;
}
