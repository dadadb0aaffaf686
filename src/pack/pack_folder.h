// Packing one extracted folder into the archive beside it.
#pragma once

// Writes FOLDER.one from the folder's 00_OrderList.txt and the files it lists, replacing an earlier
// archive only once the new one is complete (and keeping the first earlier one as FOLDER.one.bak).
// FOLDER.onz instead, compressed, with `onz`, or where it stands and FOLDER.one does not; an earlier
// archive's form (an LZ11 stream or not) is kept whatever its name. With `addNew`, the files below the
// folder that the list does not name are added to its end first. Reports on standard output, in the
// extractor's form; fails when no archive was written.
int PackFolder(const char* folderPath, bool addNew, bool onz);
