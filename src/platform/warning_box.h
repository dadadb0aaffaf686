// The warning box: the real one on Windows, our own stand-in elsewhere.
#pragma once

#include <cstdio>

// Shows a modal warning box (no owner window, one OK button) and returns once the user has closed it.
void ShowWarningBox(const char* text, const char* caption);

// What both programs show when memory runs out.
const char kOutOfMemoryText[] = "Could not reallocate memory";
const char kOutOfMemoryCaption[] = "Error";
// The one box for memory that ran out, after the lines the console shows so far.
inline void ShowOutOfMemoryBox() {
  fflush(stdout);
  ShowWarningBox(kOutOfMemoryText, kOutOfMemoryCaption);
}
