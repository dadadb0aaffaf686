#include "walk_windows.h"

#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

#include "code_pages_windows.h"
#include "ways_windows.h"

// G. The walk below a folder.
namespace {

// The identity of the file at `longPath`, asked of the file itself.
bool OwnIdentity(const std::wstring& longPath, FileIdentity* identity) {
  HANDLE file =
      CreateFileW(longPath.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool found = IdentityOf(file, identity);
  CloseHandle(file);
  return found;
}

// A folder the walk has yet to read: its long path, and its name below the walked folder.
struct PendingFolder {
  std::wstring longPath;
  std::string name;
};

// Reads one folder's entries into the walk's one buffer: each file the caller does not know is visited,
// each folder is added to `pending`. A listing's number that the caller knows is taken as that file
// (volumes that give none give 0, which no file has); any other file is asked for its own.
int WalkOneFolder(const PendingFolder& folder, char* entries, size_t entriesSize, std::vector<PendingFolder>& pending,
                  const WalkVisitor& visitor) {
  HANDLE handle = OpenFolderOnTheWay(folder.longPath);  // a folder, and no link
  if (handle == INVALID_HANDLE_VALUE) return 1;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) {
    CloseHandle(handle);
    return 1;
  }
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(handle, kind, entries, static_cast<DWORD>(entriesSize))) {
    kind = FileIdBothDirectoryInfo;
    for (size_t offset = 0;;) {
      const FILE_ID_BOTH_DIR_INFO* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries + offset);
      std::wstring wideName(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      bool skipped = wideName == L"." || wideName == L".." ||
                     (entry->FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
      std::string below = folder.name.empty() ? "" : folder.name + "/";
      if (!skipped && AppendInUtf8(wideName, &below) == 0) {
        std::wstring longPath = folder.longPath + L"\\" + wideName;
        FileIdentity listed = {information.dwVolumeSerialNumber, static_cast<uint64_t>(entry->FileId.QuadPart)};
        FileIdentity own = {};
        if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          pending.push_back({longPath, below});
        } else if (!(listed.index != 0 && visitor.isKnown(visitor.context, listed)) &&
                   !(OwnIdentity(longPath, &own) && visitor.isKnown(visitor.context, own))) {
          visitor.visit(visitor.context, below.c_str());
        }
      }
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
  int failed = GetLastError() != ERROR_NO_MORE_FILES ? 1 : 0;
  CloseHandle(handle);
  return failed;
}

}  // namespace

int WalkBelow(const wchar_t* folderLongPath, const WalkVisitor& visitor) {
  std::wstring longPath = folderLongPath;
  while (!longPath.empty() && longPath.back() == L'\\') longPath.pop_back();
  // One buffer for the whole walk, and the folders still to read on the heap: no depth can exhaust the stack.
  const size_t kEntriesSize = 64 * 1024;
  char* entries = static_cast<char*>(malloc(kEntriesSize));
  if (entries == nullptr) return 1;
  std::vector<PendingFolder> pending = {{longPath, ""}};
  int failed = 0;
  while (!pending.empty()) {
    PendingFolder next = pending.back();
    pending.pop_back();
    failed |= WalkOneFolder(next, entries, kEntriesSize, pending, visitor);
  }
  free(entries);
  return failed;
}
