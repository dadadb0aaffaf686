// The Windows engine's walk below a folder.
#pragma once

#include "platform_files.h"

// WalkInputFolder below the folder whose long form is `folderLongPath`.
int WalkBelow(const wchar_t* folderLongPath, const WalkVisitor& visitor);
