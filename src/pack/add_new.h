// --add-new: the files below the folder that the order list does not name, added to its end.
#pragma once

#include "folder_plan.h"

// Every file below the folder that the list does not name, in the notice's order, added to its end, or a
// new list of them all where there is none; a file the packer would refuse is told in `added`, not added,
// and is named again in `unlisted`, the notice. `plan` is then planned from the list as it now stands,
// the lines it had measured already, for the pack to measure the new ones: the list is not read again,
// nor the folder walked again.
PackStep AddNewFiles(const PackPlace& place, const char* folderPath, PackPlan& plan, AddedNames& added,
                     NameList& unlisted);
