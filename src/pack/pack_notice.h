// The notices after a pack: the lines that name one file twice, and the files the order list does not
// name.
#pragma once

#include "folder_plan.h"

// Where `listedTwice`, the lines that name a file an earlier line named too (as the format allows: both
// entries get its bytes), by the identities of the files the lines were measured at: the first line of
// each such set. Where `unlisted`, the files below the folder that neither a line found nor the list is,
// sorted by their bytes. Both ask one table of those identities; where it cannot be had, neither is told
// (they are notices: the pack stands).
// Either may be null: that notice is not sought.
void FindNotices(const PackPlace& place, PackPlan& plan, PackReport* listedTwice, NameList* unlisted);
