// The only layer that knows which operating system the program runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Shows a modal warning box (no owner window, one OK button) and returns once the user has closed it.
void ShowWarningBox(const char* text, const char* caption);

// Creates one folder whose parent exists; fails when it exists already. The caller ignores the result.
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
// starts at `namePosition`. A file is created or emptied; a symbolic link or reparse point at the name
// or on the way to it is refused, so nothing is ever written outside the folder.
typedef intptr_t FolderHandle;
typedef intptr_t FileHandle;
int OpenOutputFolder(const char* folderPath, FolderHandle* folder);
void CloseOutputFolder(FolderHandle folder);
int CreateOutputFile(FolderHandle folder, const char* filePath, size_t namePosition, FileHandle* file);
// Writes all of `byteCount` bytes or fails.
int WriteOutputFile(FileHandle file, const char* bytes, uint64_t byteCount);
// Fails when the data could not be committed.
int CloseOutputFile(FileHandle file);
void RemoveOutputFile(FolderHandle folder, const char* filePath, size_t namePosition);
