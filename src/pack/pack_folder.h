// Packing one extracted folder into the archive beside it.
#pragma once

// Writes FOLDER.one from the folder's 00_OrderList.txt and the files it lists, replacing an earlier
// archive only once the new one is complete (and keeping the first earlier one as FOLDER.one.bak).
// With `addNew`, the files below the folder that the list does not name are added to its end first.
// Reports on standard output, in the extractor's form; fails when no archive was written.
int PackFolder(const char* folderPath, bool addNew);
