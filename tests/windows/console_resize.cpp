// Test helper, run under Wine: starts a program on this console and, once the trigger
// file exists, resizes the console's active screen buffer and window, as dragging the
// window's edge does on Windows (a terminal's resize does not reach Wine's console).
// Usage: console_resize TRIGGER COLS ROWS PROGRAM; its exit status is the program's.
#include <windows.h>

#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  std::wstring command = L"\"" + std::wstring(argv[4]) + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
  while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
    if (GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) continue;
    DeleteFileW(argv[1]);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    SHORT cols = SHORT(_wtoi(argv[2])), rows = SHORT(_wtoi(argv[3]));
    SMALL_RECT window = {0, 0, SHORT(cols - 1), SHORT(rows - 1)};
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleScreenBufferSize(out, COORD{cols, rows});
    SetConsoleWindowInfo(out, TRUE, &window);
    CloseHandle(out);
  }
  DWORD status = 1;
  GetExitCodeProcess(pi.hProcess, &status);
  return int(status);
}
