#include "walk_windows.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>
#include <winternl.h>

#include "code_pages_windows.h"
#include "ways_windows.h"

// G. The walk below a folder.
namespace {

// Opens `name` in the folder held by `folder`, asking only that one name of the system: a path from the
// top would make each level cost as much as the levels above it. Links are opened, never followed.
HANDLE OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG options) {
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<wchar_t*>(name.c_str());
  objectName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE opened = INVALID_HANDLE_VALUE;
  NTSTATUS result = NtCreateFile(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                                 options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result < 0) {
    SetLastError(RtlNtStatusToDosError(result));
    return INVALID_HANDLE_VALUE;
  }
  return opened;
}

// The identity of the file `name` in `folder`, asked of the file itself.
bool OwnIdentity(HANDLE folder, const std::wstring& name, FileIdentity* identity) {
  HANDLE file = OpenInFolder(folder, name, FILE_READ_ATTRIBUTES, 0);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool found = IdentityOf(file, identity);
  CloseHandle(file);
  return found;
}

// The folder `name` in `folder`, if it is a plain folder and no link.
HANDLE OpenFolderBelow(HANDLE folder, const std::wstring& name) {
  HANDLE below = OpenInFolder(folder, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE);
  if (below == INVALID_HANDLE_VALUE) return below;
  BY_HANDLE_FILE_INFORMATION information = {};
  if (GetFileInformationByHandle(below, &information) && !SaysLink(information.dwFileAttributes)) return below;
  CloseHandle(below);
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return INVALID_HANDLE_VALUE;
}

// A folder found in a folder the walk has read: its name there, and its name below the walked folder.
struct FoundFolder {
  std::wstring name;
  std::string below;
};

// A folder the walk has read, held open while the folders found in it are still to read: so the walk holds
// one handle for each level it stands below, however wide the folders.
struct OpenFolder {
  HANDLE handle;
  std::string name;                  // below the walked folder
  std::vector<FoundFolder> folders;  // found in it, yet to read
};

// Reads one folder's entries into the walk's one buffer: each file the caller does not know is visited,
// each folder is noted for the walk to read. A listing's number that the caller knows is taken as that file
// (volumes that give none give 0, which no file has); any other file is asked for its own.
int WalkOneFolder(OpenFolder& folder, char* entries, size_t entriesSize, const WalkVisitor& visitor) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder.handle, &information)) return 1;
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(folder.handle, kind, entries, static_cast<DWORD>(entriesSize))) {
    kind = FileIdBothDirectoryInfo;
    for (size_t offset = 0;;) {
      const FILE_ID_BOTH_DIR_INFO* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(entries + offset);
      std::wstring wideName(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      bool skipped = wideName == L"." || wideName == L".." ||
                     (entry->FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
      std::string below = folder.name.empty() ? "" : folder.name + "/";
      if (!skipped && AppendInUtf8(wideName, &below) == 0) {
        FileIdentity listed = {information.dwVolumeSerialNumber, static_cast<uint64_t>(entry->FileId.QuadPart)};
        FileIdentity own = {};
        if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          folder.folders.push_back({wideName, below});
        } else if (!(listed.index != 0 && visitor.isKnown(visitor.context, listed)) &&
                   !(OwnIdentity(folder.handle, wideName, &own) && visitor.isKnown(visitor.context, own))) {
          visitor.visit(visitor.context, below.c_str());
        }
      }
      if (entry->NextEntryOffset == 0) break;
      offset += entry->NextEntryOffset;
    }
  }
  return GetLastError() != ERROR_NO_MORE_FILES ? 1 : 0;
}

// Opens the next folder noted in the innermost open one and reads it, or closes that one where none is
// left.
int WalkOneStep(std::vector<OpenFolder>& open, char* entries, size_t entriesSize, const WalkVisitor& visitor) {
  OpenFolder& current = open.back();
  if (current.folders.empty()) {
    CloseHandle(current.handle);
    open.pop_back();
    return 0;
  }
  FoundFolder next = std::move(current.folders.back());
  current.folders.pop_back();
  HANDLE handle = OpenFolderBelow(current.handle, next.name);
  if (handle == INVALID_HANDLE_VALUE) return 1;
  open.push_back({handle, std::move(next.below), {}});
  return WalkOneFolder(open.back(), entries, entriesSize, visitor);
}

}  // namespace

int WalkBelow(const wchar_t* folderLongPath, const WalkVisitor& visitor) {
  std::wstring longPath = folderLongPath;
  while (!longPath.empty() && longPath.back() == L'\\') longPath.pop_back();
  HANDLE top = OpenFolderOnTheWay(longPath);  // a folder, and no link
  if (top == INVALID_HANDLE_VALUE) return 1;
  // One buffer for the whole walk, and the folders still to read on the heap: no depth can exhaust the stack.
  const size_t kEntriesSize = 64 * 1024;
  char* entries = static_cast<char*>(malloc(kEntriesSize));
  if (entries == nullptr) {
    CloseHandle(top);
    return 1;
  }
  std::vector<OpenFolder> open;
  open.push_back({top, "", {}});
  int failed = WalkOneFolder(open.back(), entries, kEntriesSize, visitor);
  while (!open.empty()) failed |= WalkOneStep(open, entries, kEntriesSize, visitor);
  free(entries);
  return failed;
}
