/* The raw limit for the benchmark: the same file I/O as the extractor with plain POSIX calls and no
 * checks at all. One read of the whole archive into a block allocated as the extractor allocates it,
 * then per member one open, one write and one close, and the order list in one write.
 *   raw_extract ARCHIVE.one OUTPUT_FOLDER                                                              */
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

int main(int argc, char** argv) {
  if (argc != 3) return 2;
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
    int member = openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (write(member, image + Read32(entry + 56), Read32(entry + 60)) < 0) return 1;
    close(member);
  }
  int list = openat(folder, "00_OrderList.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (write(list, orderList, orderLength) < 0) return 1;
  close(list);
  return 0;
}
