// The warning box on Windows: the real modal message box, with no owner window.
#include <windows.h>

#include "warning_box.h"

void ShowWarningBox(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_ICONWARNING); }
