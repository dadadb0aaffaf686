// The warning box: the real one on Windows, our own stand-in elsewhere.
#pragma once

// Shows a modal warning box (no owner window, one OK button) and returns once the user has closed it.
void ShowWarningBox(const char* text, const char* caption);
