// The warning box on POSIX, where there is no Windows user interface: our own stand-in for it.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "warning_box.h"

namespace {

const unsigned int kWarningStyle = 0x30;  // the warning icon with its single OK button

// Stand-in for the Windows message box: the caption and text go to standard error as one line, and the
// call returns only after the user has answered on the terminal. Without a terminal nobody can answer,
// so it goes on at once rather than hang.
int MessageBoxA(void* ownerWindow, const char* text, const char* caption, unsigned int style) {
  (void)ownerWindow;
  (void)style;
  int terminal = open("/dev/tty", O_RDONLY | O_CLOEXEC);
  fprintf(stderr, "%s: %s%s\n", caption, text, terminal >= 0 ? " (press Enter)" : "");
  fflush(stderr);
  if (terminal >= 0) {
    char answer = 0;
    while (read(terminal, &answer, 1) == 1 && answer != '\n') {
    }
    close(terminal);
  }
  return 1;  // the OK button
}

}  // namespace

void ShowWarningBox(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, kWarningStyle); }
