// uninstall.exe: runs the installer's uninstall steps and returns only once they are done.
// NSIS's own uninstaller starts a copy of itself in %TEMP% and returns at once, so a script that
// uninstalls and then installs or checks races that copy. This one starts the copy itself, the way
// NSIS does (with _?= naming the folder), and waits for it. Its own file, which Windows keeps while it
// runs, it then moves out of the folder so that the folder can go too.
#include <windows.h>

#include <string>

namespace {

// The uninstall steps as the installer wrote them, beside this program.
const wchar_t kStepsName[] = L"uninstall.dat";

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) {
      return L"";
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// What the user gave after the program's name, up to any _?= of theirs: ours names this folder.
std::wstring UserArguments() {
  const wchar_t* line = GetCommandLineW();
  bool quoted = false;
  for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
    if (*line == L'"') {
      quoted = !quoted;
    }
  }
  std::wstring arguments(line);
  size_t own = arguments.find(L" _?=");
  return own == std::wstring::npos ? arguments : arguments.substr(0, own);
}

bool AskedToBeSilent(const std::wstring& arguments) {
  return (L" " + arguments + L" ").find(L" /S ") != std::wstring::npos;
}

// A new folder of this run's own under %TEMP%, for the copy of the steps.
std::wstring MakeScratchFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    return L"";
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = std::wstring(temp) + L"one_extract-uninstall-" + std::to_wstring(GetCurrentProcessId()) +
                          L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      return folder;
    }
  }
  return L"";
}

// Runs the steps' copy on the install folder and waits. Answers its exit status, or 2 if it did not start.
DWORD RunSteps(const std::wstring& copy, const std::wstring& arguments, const std::wstring& installFolder,
               const std::wstring& scratchFolder) {
  std::wstring commandLine = L"\"" + copy + L"\" " + arguments + L" _?=" + installFolder;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, scratchFolder.c_str(),
                      &startup, &process)) {
    return 2;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return status;
}

// A file Windows still holds a moment after its process ended goes at the next restart instead.
void RemoveFile(const std::wstring& path) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) {
      return;
    }
    Sleep(50);
  }
  MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// This program's file cannot be deleted while it runs, but it can be moved on its volume: into the
// scratch folder, to go at the next restart, so that the install folder is left empty and removed.
// On another volume than %TEMP% it stays, and the folder with it, until the next restart.
void RemoveSelf(const std::wstring& ownPath, const std::wstring& installFolder, const std::wstring& scratchFolder) {
  std::wstring moved = scratchFolder + L"\\uninstall.exe";
  if (MoveFileExW(ownPath.c_str(), moved.c_str(), 0)) {
    MoveFileExW(moved.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW(scratchFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    RemoveDirectoryW(installFolder.c_str());
    return;
  }
  RemoveDirectoryW(scratchFolder.c_str());
  MoveFileExW(ownPath.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  MoveFileExW(installFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

DWORD Fail(const std::wstring& arguments, const std::wstring& why) {
  if (!AskedToBeSilent(arguments)) {
    MessageBoxW(nullptr, why.c_str(), L"one_extract uninstall", MB_ICONSTOP | MB_OK);
  }
  return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring arguments = UserArguments();
  std::wstring ownPath = OwnPath();
  std::wstring installFolder = FolderOf(ownPath);
  std::wstring steps = installFolder + L"\\" + kStepsName;
  if (installFolder.empty() || GetFileAttributesW(steps.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return static_cast<int>(Fail(
        arguments, L"The uninstall steps (" + steps + L") are missing: one_extract cannot be uninstalled from here."));
  }
  std::wstring scratchFolder = MakeScratchFolder();
  std::wstring copy = scratchFolder + L"\\uninstall-steps.exe";
  if (scratchFolder.empty() || !CopyFileW(steps.c_str(), copy.c_str(), FALSE)) {
    if (!scratchFolder.empty()) {
      RemoveDirectoryW(scratchFolder.c_str());
    }
    return static_cast<int>(
        Fail(arguments, L"The uninstall steps could not be copied into the folder for temporary files."));
  }
  // Out of the install folder, so that this program does not keep the folder as its current one.
  SetCurrentDirectoryW(scratchFolder.c_str());
  DWORD status = RunSteps(copy, arguments, installFolder, scratchFolder);
  RemoveFile(copy);
  if (status == 0 && GetFileAttributesW(steps.c_str()) == INVALID_FILE_ATTRIBUTES) {
    RemoveSelf(ownPath, installFolder, scratchFolder);
  } else {
    RemoveDirectoryW(scratchFolder.c_str());
  }
  return static_cast<int>(status);
}
