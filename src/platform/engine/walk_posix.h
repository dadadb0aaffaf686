// The POSIX engine's walk below a folder, and its question whether a volume folds letter case.
#pragma once

#include "platform_files.h"

// WalkInputFolder below the folder open at `descriptor`.
int WalkBelow(int descriptor, const WalkVisitor& visitor);
// Whether `knownName` in the other case opens a file in the folder open at `descriptor` that its listing
// does not show by that spelling: then the volume folds letter case.
bool FoldsLetterCaseAt(int descriptor, const char* knownName);
