// Asks AllocChar for memory that the allocation refuses, so the real Windows warning box appears.
// It prints a line before the call and one after it, which tells the test when the call returned. While
// the box is open, a second thread reads what the box shows: its text and whether its icon is the
// system's warning icon.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive.h"
#include "platform_fakes.h"

namespace {

struct BoxContents {
  std::string text;
  HICON icon;
};

BOOL CALLBACK ReadBoxControl(HWND control, LPARAM contentsAddress) {
  BoxContents* contents = reinterpret_cast<BoxContents*>(contentsAddress);
  char className[64] = {};
  GetClassNameA(control, className, sizeof className);
  if (_stricmp(className, "Static") != 0) return TRUE;
  if ((GetWindowLongA(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
    contents->icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
  } else {
    char text[256] = {};
    GetWindowTextA(control, text, sizeof text);
    if (text[0] != 0) contents->text = text;
  }
  return TRUE;
}

DWORD WINAPI ReadTheBox(LPVOID) {
  HWND box = nullptr;
  for (int attempt = 0; attempt < 1200 && box == nullptr; ++attempt) {  // up to two minutes
    box = FindWindowA("#32770", "Error");
    if (box == nullptr) Sleep(100);
  }
  if (box == nullptr) return 1;
  // The box fills its controls as it opens, which a loaded machine may do late: read them until both are
  // there, for up to half a minute.
  BoxContents contents = {"", nullptr};
  for (int attempt = 0; attempt < 300; ++attempt) {
    contents = {"", nullptr};
    EnumChildWindows(box, ReadBoxControl, reinterpret_cast<LPARAM>(&contents));
    if (!contents.text.empty() && contents.icon != nullptr) break;
    Sleep(100);
  }
  HICON warningIcon = LoadIconA(nullptr, IDI_WARNING);
  printf("box text: %s\n", contents.text.c_str());
  printf("box icon: %s\n", contents.icon == nullptr ? "none" : contents.icon == warningIcon ? "warning" : "another");
  fflush(stdout);
  return 0;
}

}  // namespace

int main() {
  char* buffer = nullptr;
  int32_t length = 0;
  if (AllocChar(buffer, length, 10) != 0) return 2;
  memcpy(buffer, "kept bytes", 10);
  gFailingAllocations = 1;
  HANDLE reader = CreateThread(nullptr, 0, ReadTheBox, nullptr, 0, nullptr);
  printf("calling AllocChar\n");
  fflush(stdout);
  int result = AllocChar(buffer, length, 1000);
  printf("AllocChar returned %d, length %d, contents %.10s\n", result, static_cast<int>(length), buffer);
  fflush(stdout);
  if (reader != nullptr) {
    WaitForSingleObject(reader, 5000);
    CloseHandle(reader);
  }
  FreeChar(buffer, length);
  return 0;
}
