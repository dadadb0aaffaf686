// Prints what a Windows shortcut (.lnk) holds, one field a line, for the installer's test to compare:
//   link_reader FILE.lnk
//   target: C:\...\one_extract.exe
//   arguments: --add-new
//   description: ...
//   working folder: ...
//   icon: C:\...\one_extract.exe,0
// It reads the file's own bytes (the shell link format), so that the test trusts no shell of Wine's.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const uint32_t kHasTargetIdList = 0x1;
const uint32_t kHasLinkInfo = 0x2;
const uint32_t kHasName = 0x4;
const uint32_t kHasRelativePath = 0x8;
const uint32_t kHasWorkingDir = 0x10;
const uint32_t kHasArguments = 0x20;
const uint32_t kHasIconLocation = 0x40;
const uint32_t kIsUnicode = 0x80;
const size_t kHeaderSize = 0x4C;

struct Reader {
  const std::vector<unsigned char>* bytes;
  size_t at;
  int failed;
};

uint32_t ReadLittle(Reader* reader, size_t offset, size_t width) {
  if (offset > reader->bytes->size() || width > reader->bytes->size() - offset) {
    reader->failed = 1;
    return 0;
  }
  uint32_t value = 0;
  for (size_t i = width; i > 0; --i) value = (value << 8) | (*reader->bytes)[offset + i - 1];
  return value;
}

void AppendUtf8(std::string* out, uint32_t code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// UTF-16 code units from offset, count of them or up to a 0 when count is 0, as UTF-8.
std::string ReadWide(Reader* reader, size_t offset, size_t count) {
  std::string text;
  for (size_t i = 0; count == 0 || i < count; ++i) {
    uint32_t unit = ReadLittle(reader, offset + 2 * i, 2);
    if (reader->failed || (count == 0 && unit == 0)) break;
    if (unit >= 0xD800 && unit < 0xDC00 && (count == 0 || i + 1 < count)) {
      uint32_t low = ReadLittle(reader, offset + 2 * i + 2, 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(&text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(&text, unit);
  }
  return text;
}

// Bytes up to a 0; the test's paths are ASCII, the only text the code page and UTF-8 agree on.
std::string ReadNarrow(Reader* reader, size_t offset) {
  std::string text;
  for (size_t i = offset;; ++i) {
    uint32_t byte = ReadLittle(reader, i, 1);
    if (reader->failed || byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// The target's path as LinkInfo names it: its local base path and the common suffix.
std::string ReadLinkInfoTarget(Reader* reader, size_t offset) {
  uint32_t headerSize = ReadLittle(reader, offset + 4, 4);
  uint32_t localBase = ReadLittle(reader, offset + 16, 4);
  uint32_t suffix = ReadLittle(reader, offset + 24, 4);
  if (headerSize >= 0x24) {
    uint32_t localBaseWide = ReadLittle(reader, offset + 28, 4);
    uint32_t suffixWide = ReadLittle(reader, offset + 32, 4);
    if (localBaseWide != 0)
      return ReadWide(reader, offset + localBaseWide, 0) + ReadWide(reader, offset + suffixWide, 0);
  }
  if (localBase == 0) return "";
  return ReadNarrow(reader, offset + localBase) + ReadNarrow(reader, offset + suffix);
}

// One of the counted strings that follow LinkInfo; moves the reader past it.
std::string ReadCountedString(Reader* reader, int unicode) {
  uint32_t count = ReadLittle(reader, reader->at, 2);
  reader->at += 2;
  std::string text;
  if (unicode) {
    text = ReadWide(reader, reader->at, count);
    reader->at += 2 * static_cast<size_t>(count);
  } else {
    for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char>(ReadLittle(reader, reader->at + i, 1)));
    reader->at += count;
  }
  return text;
}

int ReadFile(const wchar_t* path, std::vector<unsigned char>* bytes) {
  FILE* file = _wfopen(path, L"rb");
  if (file == nullptr) return 1;
  unsigned char piece[4096];
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, file)) > 0) bytes->insert(bytes->end(), piece, piece + got);
  fclose(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv);

int wmain(int argc, wchar_t** argv) {
  std::vector<unsigned char> bytes;
  if (argc != 2 || ReadFile(argv[1], &bytes) != 0) {
    fprintf(stderr, "usage: link_reader FILE.lnk (a file that can be read)\n");
    return 2;
  }
  Reader reader = {&bytes, 0, 0};
  if (ReadLittle(&reader, 0, 4) != kHeaderSize) {
    fprintf(stderr, "not a shell link\n");
    return 1;
  }
  uint32_t flags = ReadLittle(&reader, 0x14, 4);
  uint32_t iconIndex = ReadLittle(&reader, 0x38, 4);
  reader.at = kHeaderSize;
  if (flags & kHasTargetIdList) reader.at += 2 + ReadLittle(&reader, reader.at, 2);
  std::string target;
  if (flags & kHasLinkInfo) {
    target = ReadLinkInfoTarget(&reader, reader.at);
    reader.at += ReadLittle(&reader, reader.at, 4);
  }
  int unicode = (flags & kIsUnicode) != 0;
  std::string description, workingFolder, arguments, icon;
  if (flags & kHasName) description = ReadCountedString(&reader, unicode);
  if (flags & kHasRelativePath) ReadCountedString(&reader, unicode);
  if (flags & kHasWorkingDir) workingFolder = ReadCountedString(&reader, unicode);
  if (flags & kHasArguments) arguments = ReadCountedString(&reader, unicode);
  if (flags & kHasIconLocation) icon = ReadCountedString(&reader, unicode);
  if (reader.failed) {
    fprintf(stderr, "the link ends early\n");
    return 1;
  }
  printf("target: %s\narguments: %s\ndescription: %s\nworking folder: %s\n", target.c_str(), arguments.c_str(),
         description.c_str(), workingFolder.c_str());
  if (flags & kHasIconLocation) printf("icon: %s,%d\n", icon.c_str(), static_cast<int>(iconIndex));
  return 0;
}
