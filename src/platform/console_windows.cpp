// The process and its console on Windows: arguments from the wide command line, carried as UTF-8, and a
// path shown on a console in its own characters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <windows.h>
#include <shellapi.h>

#include "platform_console.h"
#include "code_pages_windows.h"

char** ProgramArguments(int* argumentCount, char** arguments) {
  int wideCount = 0;
  wchar_t** wideArguments = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wideArguments == nullptr) return arguments;
  // One block: the pointers, then every argument's UTF-8 bytes.
  size_t blockSize = (static_cast<size_t>(wideCount) + 1) * sizeof(char*);
  for (int index = 0; index < wideCount; ++index) {
    int byteCount = WideCharToMultiByte(CP_UTF8, 0, wideArguments[index], -1, nullptr, 0, nullptr, nullptr);
    if (byteCount <= 0) {
      LocalFree(wideArguments);
      return arguments;
    }
    blockSize += static_cast<size_t>(byteCount);
  }
  char** block = static_cast<char**>(malloc(blockSize));
  if (block == nullptr) {
    LocalFree(wideArguments);
    return arguments;
  }
  char* text = reinterpret_cast<char*>(block + wideCount + 1);
  char* blockEnd = reinterpret_cast<char*>(block) + blockSize;
  for (int index = 0; index < wideCount; ++index) {
    block[index] = text;
    text += WideCharToMultiByte(CP_UTF8, 0, wideArguments[index], -1, text, static_cast<int>(blockEnd - text), nullptr,
                                nullptr);
  }
  block[wideCount] = nullptr;
  LocalFree(wideArguments);
  *argumentCount = wideCount;
  return block;
}

void FreeProgramArguments(char** programArguments, char** arguments) {
  if (programArguments != arguments) free(programArguments);
}

bool LastArgumentMayBeCut() {
  const size_t kLongestCommandLine = 32767;  // with its terminating zero
  return wcslen(GetCommandLineW()) + 1 >= kLongestCommandLine;
}

namespace {

// Writes UTF-8 text to standard output: on a console in its own characters, elsewhere as its bytes.
void PrintUtf8(const char* text, size_t textLength) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  std::wstring wide;
  if (GetConsoleMode(output, &mode) && AppendWide(text, textLength, CP_UTF8, &wide) == 0) {
    fflush(stdout);  // what printf holds goes out first
    DWORD written = 0;
    WriteConsoleW(output, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  fwrite(text, 1, textLength, stdout);
}

}  // namespace

void PrintPath(const char* path) { PrintUtf8(path, strlen(path)); }

void PrintMemberName(const char* name, size_t nameLength) {
  std::string utf8;
  if (CodePageToUtf8(name, nameLength, CP_ACP, &utf8) == 0) {
    PrintUtf8(utf8.data(), utf8.size());
  } else {
    fwrite(name, 1, nameLength, stdout);
  }
}

void PrepareProcess() {}  // a file-size limit is a POSIX matter
