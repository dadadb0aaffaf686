// The process and its console, the only part of the program that knows which operating system it runs on.
#pragma once

#include <cstddef>

// The program's arguments as byte strings: on POSIX as the system hands them over; on Windows from the
// wide command line, in UTF-8, so that every character of a path survives. Released with
// FreeProgramArguments.
char** ProgramArguments(int* argumentCount, char** arguments);
void FreeProgramArguments(char** programArguments, char** arguments);

// Whether the last argument may be cut: on Windows, the command line is as long as Windows passes one
// (Explorer cuts a long list of sent files there); never on POSIX.
bool LastArgumentMayBeCut();

// Writes `path` (as ProgramArguments gave it) to standard output: on a Windows console in its own
// characters, everywhere else as its bytes.
void PrintPath(const char* path);

// Writes a member name to standard output as the file calls read it (see MemberNameToFileName), so that
// a Windows console shows its own characters; bytes that cannot be read so are written as they are.
void PrintMemberName(const char* name, size_t nameLength);

// Writes a name so that a person can read it, the same way in every line of both programs: a control
// byte, a space at its end, a byte that is no part of a UTF-8 character where the name is UTF-8, and each
// byte of a character that acts rather than shows (C1 controls, bidi marks and overrides, the line and
// paragraph separators), as \xNN; a name
// longer than 200 bytes cut there at a character's end, with "...". `utf8`: the name is UTF-8 text (a
// file's name found below a folder), not a member name's bytes (see PrintMemberName).
void PrintShownName(const char* name, size_t nameLength, bool utf8);

// Makes a write past a file-size limit fail, as on a full disk, rather than end the process.
void PrepareProcess();
