// The process and its console, the only part of the program that knows which operating system it runs on.
#pragma once

#include <cstddef>

// The program's arguments as byte strings: on POSIX as the system hands them over; on Windows from the
// wide command line, in UTF-8, so that every character of a path survives. Released with
// FreeProgramArguments.
char** ProgramArguments(int* argumentCount, char** arguments);
void FreeProgramArguments(char** programArguments, char** arguments);

// Writes `path` (as ProgramArguments gave it) to standard output: on a Windows console in its own
// characters, everywhere else as its bytes.
void PrintPath(const char* path);

// Writes a member name to standard output as the file calls read it (see MemberNameToFileName), so that
// a Windows console shows its own characters; bytes that cannot be read so are written as they are.
void PrintMemberName(const char* name, size_t nameLength);

// Makes a write past a file-size limit fail, as on a full disk, rather than end the process.
void PrepareProcess();
