// What both file engines share in judging a file that stands where a member's file goes: the bytes
// compared piece by piece, and the rule's verdict on what was found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform_files.h"

// Reads up to `capacity` bytes into `piece`: how many were read, 0 at the end, -1 on a failure.
typedef int64_t (*ReadPiece)(void* source, char* piece, size_t capacity);

// Whether what `readPiece` yields from `source`, a regular file, is exactly `bytes`, and then ends (a
// read that stops short of what was asked is its end). A failed read is taken for other bytes.
bool ReadsExactly(ReadPiece readPiece, void* source, const char* bytes, uint64_t byteCount);

// What the rule does with a regular file that stands: left where it holds the same bytes, else kept or
// replaced by when it was last written.
StandingFile JudgeStandingFile(const StandingRule& rule, bool sameBytes, int64_t modified);
