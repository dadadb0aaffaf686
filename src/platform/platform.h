// The only layer that knows which operating system the program runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The program's arguments as byte strings: on POSIX as the system hands them over; on Windows from the
// wide command line, in UTF-8, so that every character of a path survives. Released with
// FreeProgramArguments.
char** ProgramArguments(int* argumentCount, char** arguments);
void FreeProgramArguments(char** programArguments, char** arguments);

// Writes `path` (as ProgramArguments gave it) to standard output: on a Windows console in its own
// characters, everywhere else as its bytes.
void PrintPath(const char* path);

// Makes a write past a file-size limit fail, as on a full disk, rather than end the process.
void PrepareProcess();

// Opens a path from ProgramArguments for binary reading; null when it cannot be opened or is a folder.
FILE* OpenArchiveFile(const char* path);

// Shows a modal warning box (no owner window, one OK button) and returns once the user has closed it.
void ShowWarningBox(const char* text, const char* caption);

// Creates one folder whose parent exists; fails when it exists already or cannot be made.
int MakeFolder(const char* folderPath);

// Moves the stream to its end and yields the position in 64 bits, so sizes of 2 GiB and more do not wrap.
int TellFileSize(FILE* file, int64_t* fileSize);

// True where names follow Windows rules: "\" separates too, letter case is ignored, and device names
// such as CON are reserved.
bool UsesWindowsNames();

// Obtains and releases a heap block; large blocks are placed so that the kernel can back them with huge pages.
char* AllocateBlock(uint64_t blockSize);
void FreeBlock(char* block, uint64_t blockSize);

// Output files below one output folder. `filePath` is the folder path, "/", and the file's name, which
// starts at `namePosition`. Whether a name stays inside the folder at all ("..", absolute names) is the
// name rule's to judge before these calls.
typedef intptr_t FolderHandle;
typedef intptr_t FileHandle;
// Opens the folder at `folderPath` without following a link: fails when a link or no folder stands there.
int OpenOutputFolder(const char* folderPath, FolderHandle* folder);
void CloseOutputFolder(FolderHandle folder);

enum CreateResult {
  kFileCreated,
  kFileNotCreated,  // the system refused it: a folder at the name, no room, no right, no handle left
  kFilePassedOver,  // a link at the name or on the way, or a folder on the way that does not exist
};
// Starts the file at the name. Nothing that stands there is opened or changed: the file is made new, or
// under a temporary name beside what stands there, which it replaces in FinishOutputFile. A link at the
// name or at a folder on the way passes it over (on POSIX nothing is followed on the way; on Windows each
// folder on the way is opened and held, so that it cannot become a link while the file is written).
CreateResult CreateOutputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file);
// Writes all of `byteCount` bytes or fails.
int WriteOutputFile(FileHandle file, const char* bytes, uint64_t byteCount);
// Closes the file and puts it at its name, in place of what stood there. Fails when the system reports an
// error; then the new file is gone and what stood there is kept. It does not wait for the disk.
int FinishOutputFile(FileHandle file);
// Closes and removes the new file; what stood at its name is kept.
void AbandonOutputFile(FileHandle file);

// The archive a packer writes, at a path the user gave: its folders are followed as the system follows
// them; at the name itself a link passes it over, and anything else standing there is replaced only in
// FinishOutputFileKeepingEarlier.
CreateResult CreateArchiveFile(const char* archivePath, FileHandle* file);
// FinishOutputFile, but what stood at the name is first kept under the name with ".bak" added, unless a
// file of that name exists already (`keptEarlier` says which). When no copy can be kept, it fails and
// what stood there stays.
int FinishOutputFileKeepingEarlier(FileHandle file, bool* keptEarlier);

// A folder the user named, links followed; fails when it is not a folder.
int OpenFolder(const char* folderPath, FolderHandle* folder);

enum InputResult {
  kInputOpened,
  kInputUnreadable,   // missing, unreadable, or not a regular file (a FIFO is not waited for)
  kInputThroughLink,  // a symbolic link or reparse point at the name or on the way
};
// Opens a regular file below `folder` for reading, as CreateOutputFile finds its way: nothing followed.
InputResult OpenInputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file,
                          uint64_t* fileSize);
// What OpenInputFile would find, and the file's size, where possible without opening it.
InputResult MeasureInputFile(FolderHandle folder, const char* filePath, size_t namePosition, uint64_t* fileSize);
// Reads exactly `byteCount` bytes or fails.
int ReadInputFile(FileHandle file, char* bytes, uint64_t byteCount);
void CloseInputFile(FileHandle file);
