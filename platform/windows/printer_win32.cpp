// Printer ports on Windows: LPTn as on Linux (a path gets the bytes, "|command" runs
// through cmd.exe /c and gets UTF-8 on its input); with no setting, LPT1 is the LPT1
// device where it can be opened.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/printer.h"
#include "platform/printer_job.h"
#include "platform/windows/wide.h"

namespace {

// How long printerClose waits for the print command to exit, in milliseconds; -1 converts to
// INFINITE there and waits without limit.
int gStallTimeoutMs = 30000;
HANDLE gChild = nullptr;  // the print command of the job under way

enum TargetKind { TARGET_NONE, TARGET_PATH, TARGET_COMMAND };
struct Target {
  TargetKind kind;
  const char* text;
};

bool deviceOpens(const wchar_t* device) {
  HANDLE h = CreateFileW(device, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// The text is not copied: it points into the environment or at a literal. Port 0 reads LPT1, port
// 1 LPT2; the name has room for one digit, so kPrinterPorts must not exceed 9.
Target targetOf(int port) {
  Target t = {TARGET_NONE, ""};
  if (port < 0 || port >= kPrinterPorts) return t;
  char name[5] = {'L', 'P', 'T', char('1' + port), 0};
  const char* value = getenv(name);
  if (value == nullptr) {
    if (port == 0 && deviceOpens(L"\\\\.\\LPT1")) t = {TARGET_PATH, "\\\\.\\LPT1"};
    return t;
  }
  if (value[0] == 0) return t;
  if (value[0] == '|') return {TARGET_COMMAND, value + 1};
  return {TARGET_PATH, value};
}

// Opening creates a missing file and appends to an existing one, so earlier output is kept. The
// static wide buffer makes this unfit for concurrent calls.
HANDLE openTarget(const char* path) {
  static wchar_t wide[kWidePathMax];
  if (utf8ToWide(path, wide, kWidePathMax) != 0) return INVALID_HANDLE_VALUE;
  return CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void failWithError(PrinterJob* job, const char* what, DWORD error) {
  char text[160];
  snprintf(text, sizeof text, "%s (error %lu)", what, static_cast<unsigned long>(error));
  printerFail(job, text);
}

int openCommand(PrinterJob* job, const char* command) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    failWithError(job, "cannot make a pipe", GetLastError());
    return -1;
  }
  // The child must not inherit the write end: holding a copy itself, it would never see end of
  // input after printerClose closes ours.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  // Its output stays off the screen.
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  static wchar_t line[kWidePathMax];
  // Sixteen units shorter than line, which leaves room for the 11 characters of "cmd.exe /c " and
  // the terminator.
  static wchar_t wide[kWidePathMax - 16];
  if (utf8ToWide(command, wide, sizeof wide / sizeof wide[0]) != 0) wide[0] = 0;
  _snwprintf(line, kWidePathMax, L"cmd.exe /c %ls", wide);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = readEnd;
  si.hStdOutput = nul;
  si.hStdError = nul;
  PROCESS_INFORMATION pi;
  BOOL started = CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // Taken before the CloseHandle calls below, which may overwrite it.
  DWORD error = GetLastError();
  // Only the child may keep the read end; with ours open, writing to a command that has exited
  // could block on a full pipe instead of failing.
  CloseHandle(readEnd);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(writeEnd);
    failWithError(job, "cannot start cmd.exe", error);
    return -1;
  }
  CloseHandle(pi.hThread);
  // Kept even if the descriptor cannot be made below, so printerClose must follow that failure
  // too, to end the process and release the handle.
  gChild = pi.hProcess;
  job->pid = int(pi.dwProcessId);
  job->utf8 = true;
  // On success the descriptor owns writeEnd and _close closes both; on failure the handle is still
  // ours to close.
  job->fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  if (job->fd < 0) {
    CloseHandle(writeEnd);
    printerFail(job, "cannot write to the print command");
    return -1;
  }
  return 0;
}

}  // namespace

// Empties the buffer whatever happens: after a failure, or without a descriptor, the pending bytes
// are dropped.
void printerFlush(PrinterJob* job) {
  if (job->used == 0) return;
  if (!job->failed && job->fd >= 0) {
    int done = 0;
    while (done < job->used) {
      // A write may take only part: with 100 bytes used and 60 taken, the next round offers the
      // remaining 40.
      int n = _write(job->fd, job->buffer + done, unsigned(job->used - done));
      if (n <= 0) {
        printerFail(job, "writing failed");
        break;
      }
      done += n;
    }
  }
  job->used = 0;
}

void printerSetStallTimeout(int ms) { gStallTimeoutMs = ms; }

// A path is tested by really opening it, which can create the file; a command is reported ready
// without being started.
uint8_t printerStatus(int port) {
  Target t = targetOf(port);
  switch (t.kind) {
    case TARGET_NONE: return PRINTER_TIMEOUT;
    case TARGET_PATH: {
      HANDLE h = openTarget(t.text);
      if (h == INVALID_HANDLE_VALUE) return PRINTER_IO_ERROR;
      CloseHandle(h);
      return PRINTER_SELECTED | PRINTER_NOT_BUSY;
    }
    case TARGET_COMMAND: return PRINTER_SELECTED | PRINTER_NOT_BUSY;
  }
  return PRINTER_TIMEOUT;
}

int printerOpen(PrinterJob* job, int port) {
  printerJobStart(job, port);
  Target t = targetOf(port);
  if (t.kind == TARGET_NONE) {
    printerFail(job, "no printer");
    return -1;
  }
  if (t.kind == TARGET_COMMAND) return openCommand(job, t.text);
  HANDLE h = openTarget(t.text);
  if (h == INVALID_HANDLE_VALUE) {
    failWithError(job, "cannot open the printer file", GetLastError());
    return -1;
  }
  job->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY | _O_APPEND);
  if (job->fd < 0) {
    CloseHandle(h);
    printerFail(job, "cannot open the printer file");
    return -1;
  }
  return 0;
}

int printerClose(PrinterJob* job) {
  printerFlush(job);
  // Closing comes before the wait because it gives the command its end of input. For a command a
  // close error is ignored, and its exit status decides instead.
  if (job->fd >= 0 && _close(job->fd) != 0 && job->pid == 0) printerFail(job, "writing failed");
  job->fd = -1;
  if (gChild) {
    // A failed job's command is stopped at once, without waiting for it to finish incomplete
    // input.
    if (job->failed) {
      TerminateProcess(gChild, 1);
    } else if (WaitForSingleObject(gChild, DWORD(gStallTimeoutMs)) != WAIT_OBJECT_0) {
      TerminateProcess(gChild, 1);
      char what[160];
      snprintf(what, sizeof what, "the print command did not end within %d s; stopped", gStallTimeoutMs / 1000);
      printerFail(job, what);
    } else {
      DWORD status = 0;
      GetExitCodeProcess(gChild, &status);
      if (status != 0) {
        char what[160];
        snprintf(what, sizeof what, "print command failed (status %lu)", static_cast<unsigned long>(status));
        printerFail(job, what);
      }
    }
    CloseHandle(gChild);
    gChild = nullptr;
  }
  job->pid = 0;
  return job->failed ? -1 : 0;
}
