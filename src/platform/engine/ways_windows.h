// The Windows file engine's ways to a file, below the file calls: the folders on the way held open so
// that none can become a link, the attributes that say "link", why a call failed, the file's identity,
// and files made new under a name of our own that vanish with their handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <windows.h>

#include "file_rules.h"

// A file being written or read, with every folder between its folder and it held open (without delete
// sharing), so that none of them can be swapped for a link while the file is used beneath it.
struct HeldFile {
  HANDLE file;
  size_t folderCount;
  HANDLE* folders;
  wchar_t* finalPath;
  wchar_t* temporaryPath;  // null when the file was made new at its own name
  bool deletedOnClose;     // the temporary file vanishes with its handle, however the process ends
  bool replaces;           // something stands at `finalPath`, which the file takes the place of
  bool whole;              // never written at `finalPath` itself, so that a cut leaves what stood there whole
  bool durable;            // on the disk before it takes its name
  AccessKept accessKept;   // whether a replacing file took the replaced one's access list
};

// A. The ways down to a file.
// Whether attributes, or those of what `path` names, say "link" (a reparse point). Wine shows a Linux link
// by the path's attributes while a handle may follow it, so the path is asked too.
bool SaysLink(DWORD attributes);
bool PathSaysLink(const std::wstring& path);
// Opens a folder on the way: a folder that is a file, or a link, is no way, and the error says which, as
// the system would.
HANDLE OpenFolderOnTheWay(const std::wstring& folderPath);
// Opens each folder below the first `folderLength` characters on the way to the file, refusing any that
// is a link; ReleaseFolders closes them.
int HoldFoldersOnTheWay(const std::wstring& longPath, size_t folderLength, HeldFile* held);
void ReleaseFolders(HeldFile* held);
// Whether the path, or a folder on its way below the first `folderLength` characters, says "link".
bool AnyLinkOnTheWay(const std::wstring& longPath, size_t folderLength);
// The folders and paths a held file keeps (its handle is the caller's to close).
void ReleaseHeldFile(HeldFile* held);

// B. Why a call failed; which file a handle is, and whose.
// Why a file could not be written, by the error of the call that failed.
OutputResult OutputFailure(DWORD error);
// Which file a handle's information names, and its handle's own.
FileIdentity IdentityIn(const BY_HANDLE_FILE_INFORMATION& information);
bool IdentityOf(HANDLE handle, FileIdentity* identity);
bool SameIdentity(const FileIdentity& left, const FileIdentity& right);
// Whether the file at `path` is owned by the user this process runs as.
bool IsOwnFile(const std::wstring& path);

// C. New files of our own, and their names.
// A file made new at `path`, never opening what stands there, nor following a link.
HANDLE CreateNewFile(const wchar_t* path, DWORD access);
// Marks the file to be deleted when its handle closes, or clears the mark.
bool SetDeletedOnClose(HANDLE file, bool deleted);
// A name of our own beside the file at `longPath` (MakeTemporaryName's), made new, so that nothing
// standing anywhere is opened. It is marked to be deleted when its handle closes, so that the system
// removes it however the process ends, until it is complete; where the volume refuses the mark, it stays
// a plain file that only we remove. `held` takes its path and whether it is marked.
HANDLE CreateTemporaryFile(const std::wstring& longPath, HeldFile* held);
// Renames the open file to `path` (a long path, "\\?\" and the rest), replacing what stands there only
// with `replace`.
bool RenameOpenFile(HANDLE file, const wchar_t* path, bool replace);

// When a file was last written, in 100-nanosecond ticks (FileStamp's unit on Windows).
int64_t TicksOf(const FILETIME& time);
// The engine's piece calls on a handle (`source` and `sink` point to it).
int64_t ReadHandlePiece(void* source, char* piece, size_t capacity);
int64_t WriteHandlePiece(void* sink, const char* piece, size_t byteCount);
// ASCII text, such as the names file_rules.h gives, as a wide string.
std::wstring WidenedAscii(const char* text);
