// The process and its console, the only part of the program that knows which operating system it runs on.
#pragma once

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
