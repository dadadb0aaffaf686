// The notices after a pack: the lines that name one file twice, and the files the order list does not
// name.
#pragma once

#include "folder_plan.h"

// The lines that name a file an earlier line named too (as the format allows: both entries get its
// bytes), by the identities of the files the lines were measured at: the first line of each such set.
void FindFilesListedTwice(const PackPlan& plan, PackReport& report);
// The files below the folder that the pack did not read, sorted by their bytes; the plan's identities of
// the files read are sorted for it.
void FindUnlistedFiles(const PackPlace& place, PackPlan& plan, PackReport& report);
