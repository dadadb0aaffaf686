/* The raw limit for packing: the same file I/O as the packer with plain POSIX calls and no checks at all.
 * The order list read whole, each member's size taken, then the header and table in one write and per
 * member one open, one read, one write and one close, into a temporary file that reaches the disk before
 * it is renamed to ARCHIVE.one, and the folder after, as the packer does; then, as the packer's notice
 * does, each folder below FOLDER read once. With EARLIER.one, a member the folder lacks is copied from
 * that archive instead: its header and table read once, then one read at the member's offset.
 * Members are laid out as the games' archives are (the first at the table's end rounded up to 32, each
 * later one at the first multiple of 32 strictly above the last one's end, the file padded so), the zero
 * bytes before a member in the write of its first piece, those after the last in one write of their own.
 * A member is copied in pieces of kPiece bytes (a read and a write each); RAW_PACK_PIECE sets another
 * size in bytes, "whole" one piece per member, "cfr" copy_file_range, for bench/piece_sweep.sh.
 *   raw_pack FOLDER ARCHIVE.one [EARLIER.one]                                                          */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Reads the folder's entries and those of each folder below it. */
static void ReadFolders(int descriptor) {
  DIR* entries = fdopendir(descriptor);
  if (entries == NULL) return;
  for (struct dirent* entry = readdir(entries); entry != NULL; entry = readdir(entries)) {
    if (entry->d_name[0] == '.' || entry->d_type != DT_DIR) continue;
    int child = openat(dirfd(entries), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (child >= 0) ReadFolders(child);
  }
  closedir(entries);
}

/* The piece the packer copies in too; bench/piece_sweep.sh measured it fastest here. */
static const size_t kPiece = 1u << 20;

/* The games' alignment, and the zero bytes kept in front of the buffer: more than the gaps before a run of
 * empty members and the member after them. */
enum { kAlign = 32, kPad = 1 << 16 };

/* Copies `size` bytes of `member` onto `archive` in pieces of `piece` bytes (0: copy_file_range), the
 * `pad` zero bytes before `buffer` going out with the first. */
static int CopyMember(int member, int archive, char* buffer, size_t size, size_t piece, size_t pad) {
  if (piece == 0 && pad > 0 && write(archive, buffer - pad, pad) != (ssize_t)pad) return 1;
  for (size_t done = 0; done < size; pad = 0) {
    size_t want = size - done < piece ? size - done : piece;
    ssize_t got =
        piece == 0 ? copy_file_range(member, NULL, archive, NULL, size - done, 0) : read(member, buffer, want);
    if (got <= 0) return 1;
    if (piece != 0 && write(archive, buffer - pad, pad + (size_t)got) != (ssize_t)pad + got) return 1;
    done += (size_t)got;
  }
  return 0;
}

static uint32_t Above(uint32_t end) { return (end / kAlign + 1) * kAlign; }

static void Write32(char* bytes, uint32_t value) {
  for (int index = 0; index < 4; ++index) bytes[index] = (char)(value >> (8 * index));
}

static uint32_t Read32(const char* bytes) {
  const unsigned char* b = (const unsigned char*)bytes;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

/* The earlier archive's table entry for `name`: the one at `index` where it names it, else the first. */
static const char* EarlierEntry(const char* table, uint32_t count, size_t index, const char* name) {
  if (index < count && strncmp(table + 64 * index, name, 56) == 0) return table + 64 * index;
  for (uint32_t each = 0; each < count; ++each) {
    if (strncmp(table + 64 * (size_t)each, name, 56) == 0) return table + 64 * (size_t)each;
  }
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  int earlier = -1;
  char* earlierTable = NULL;
  uint32_t earlierCount = 0;
  uint32_t* earlierOffsets = NULL;
  int folder = open(argv[1], O_RDONLY | O_DIRECTORY);
  int list = openat(folder, "00_OrderList.txt", O_RDONLY);
  struct stat status;
  fstat(list, &status);
  char* text = malloc((size_t)status.st_size + 1);
  if (read(list, text, (size_t)status.st_size) != status.st_size) return 1;
  close(list);
  size_t count = 0;
  for (off_t position = 0; position < status.st_size; ++position) count += text[position] == '\n';
  char** names = malloc(count * sizeof(char*) + 1);
  uint32_t* sizes = malloc(count * sizeof(uint32_t) + 1);
  earlierOffsets = calloc(count + 1, sizeof(uint32_t));
  char* header = calloc(1, 8 + 64 * count);
  memcpy(header, "one.", 4);
  Write32(header + 4, (uint32_t)count);
  uint32_t offset = (uint32_t)(8 + 64 * count + kAlign - 1) / kAlign * kAlign;
  uint32_t* starts = malloc((count + 1) * sizeof(uint32_t));
  uint32_t largest = 0;
  char* line = text;
  for (size_t index = 0; index < count; ++index) {
    char* end = strchr(line, '\r');
    *end = 0;
    names[index] = line;
    line = end + 2;
    struct stat member;
    if (fstatat(folder, names[index], &member, 0) == 0) {
      sizes[index] = (uint32_t)member.st_size;
    } else {
      if (argc != 4) return 1;
      if (earlier < 0) {
        char earlierHeader[8];
        earlier = open(argv[3], O_RDONLY);
        if (pread(earlier, earlierHeader, 8, 0) != 8) return 1;
        earlierCount = Read32(earlierHeader + 4);
        earlierTable = malloc(64 * (size_t)earlierCount + 1);
        if (pread(earlier, earlierTable, 64 * (size_t)earlierCount, 8) != (ssize_t)(64 * (size_t)earlierCount))
          return 1;
      }
      const char* entry = EarlierEntry(earlierTable, earlierCount, index, names[index]);
      if (entry == NULL) return 1;
      earlierOffsets[index] = Read32(entry + 56);
      sizes[index] = Read32(entry + 60);
    }
    if (sizes[index] > largest) largest = sizes[index];
    memcpy(header + 8 + 64 * index, names[index], strlen(names[index]));
    Write32(header + 8 + 64 * index + 56, offset);
    Write32(header + 8 + 64 * index + 60, sizes[index]);
    starts[index] = offset;
    offset = Above(offset + sizes[index]);
  }
  starts[count] = offset;
  size_t pathLength = strlen(argv[2]);
  char* temporary = malloc(pathLength + 5);
  memcpy(temporary, argv[2], pathLength);
  memcpy(temporary + pathLength, ".tmp", 5);
  int archive = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (write(archive, header, 8 + 64 * count) < 0) return 1;
  const char* pieceSetting = getenv("RAW_PACK_PIECE");
  size_t piece = kPiece;
  if (pieceSetting != NULL && strcmp(pieceSetting, "whole") == 0) piece = (size_t)largest + 1;
  if (pieceSetting != NULL && strcmp(pieceSetting, "cfr") == 0) piece = 0;
  if (pieceSetting != NULL && pieceSetting[0] >= '1' && pieceSetting[0] <= '9') piece = strtoul(pieceSetting, NULL, 10);
  char* buffer = (char*)calloc(1, kPad + (piece != 0 && piece < largest ? piece : (size_t)largest) + 1) + kPad;
  size_t written = 8 + 64 * count;
  for (size_t index = 0; index < count; ++index) {
    size_t pad = starts[index] - written;
    for (size_t done = 0; earlierOffsets[index] != 0 && done < sizes[index]; pad = 0) { /* in pieces too */
      size_t want = sizes[index] - done < piece || piece == 0 ? sizes[index] - done : piece;
      if (piece == 0 && want > largest) want = largest;
      if (pread(earlier, buffer, want, earlierOffsets[index] + (off_t)done) != (ssize_t)want) return 1;
      if (write(archive, buffer - pad, pad + want) != (ssize_t)(pad + want)) return 1;
      done += want;
    }
    if (earlierOffsets[index] == 0) {
      int member = openat(folder, names[index], O_RDONLY);
      if (CopyMember(member, archive, buffer, sizes[index], piece, pad) != 0) return 1;
      close(member);
    }
    if (sizes[index] > 0) written = starts[index] + sizes[index];
  }
  if (write(archive, buffer - (starts[count] - written), starts[count] - written) < 0) return 1;
  if (fsync(archive) != 0 || close(archive) != 0 || rename(temporary, argv[2]) != 0) return 1;
  char* slash = strrchr(argv[2], '/');
  if (slash != NULL) *slash = 0;
  int archiveFolder = open(slash != NULL ? argv[2] : ".", O_RDONLY | O_DIRECTORY);
  if (fsync(archiveFolder) != 0) return 1;
  ReadFolders(openat(folder, ".", O_RDONLY | O_DIRECTORY));
  return 0;
}
