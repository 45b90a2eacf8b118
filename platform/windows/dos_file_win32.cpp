// DOS file services on Windows: wide paths, exclusive creation, no-replace renames,
// and the DOS attribute word and date/time that the file system keeps natively. Files
// are C library descriptors over Windows handles, so reads and writes stay the same.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/dos_file.h"
#include "platform/own_program.h"
#include "platform/random_source.h"
#include "platform/windows/wide.h"

namespace {

// Without FILE_SHARE_DELETE, renaming or deleting a file that is still open through one of these
// descriptors would fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// These four bits have the same values in the DOS attribute word and in Windows, so a mask is
// enough and no translation is needed.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Callers look only at errno, and dosCreateNew depends on EEXIST to know that another name is
// worth trying. An error not listed becomes EIO.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

void failWith(DWORD error) { errno = errnoOf(error); }

// out must have room for kWidePathMax characters. Whatever stops the conversion is reported as
// ENAMETOOLONG.
bool widePath(const char* utf8, wchar_t* out) {
  if (utf8ToWide(utf8, out, kWidePathMax) == 0) return true;
  errno = ENAMETOOLONG;
  return false;
}

// The handle is borrowed: the descriptor still owns it, so it must not be closed through
// CloseHandle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Takes ownership of h. On success closing the descriptor closes the handle too, and when no
// descriptor can be had the handle is closed here. Call it straight after CreateFileW, before
// anything else changes the last error. _O_BINARY keeps the C library from translating line ends.
int descriptorFor(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) {
    failWith(GetLastError());
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

int openWide(const wchar_t* path, DWORD access, DWORD disposition, DWORD attributes, int flags) {
  HANDLE h = CreateFileW(path, access, kShareAll, nullptr, disposition, attributes, nullptr);
  return descriptorFor(h, flags);
}

// The wide path lives in a static buffer, so only one call may be using it at a time; the other
// path functions here work the same way.
int openPath(const char* path, DWORD access, DWORD disposition, int flags) {
  static wchar_t wide[kWidePathMax];
  if (!widePath(path, wide)) return -1;
  return openWide(wide, access, disposition, FILE_ATTRIBUTE_NORMAL, flags);
}

// The folder part of a path, with its separator ("" for a bare name).
size_t folderLength(const char* path) {
  // n moves on at every separator, so the last one wins: "a/b\c" gives 4. A colon counts only as
  // the second character, so "C:name" gives 2.
  size_t n = 0;
  for (size_t i = 0; path[i]; i++)
    if (path[i] == '/' || path[i] == '\\' || (i == 1 && path[i] == ':')) n = i + 1;
  return n;
}

// Since MOVEFILE_COPY_ALLOWED is not given either, a move to another volume fails instead of
// turning into a copy.
int renameNoReplace(const char* from, const char* to) {
  static wchar_t a[kWidePathMax], b[kWidePathMax];
  if (!widePath(from, a) || !widePath(to, b)) return -1;
  // Without MOVEFILE_REPLACE_EXISTING a name that exists stops the move.
  if (MoveFileExW(a, b, 0)) return 0;
  failWith(GetLastError());
  return -1;
}

// The DOS words of a moment in UTC, as local time; outside 1980-2107 the nearest end.
void fileTimeToDos(const FILETIME& utc, uint16_t* date, uint16_t* time) {
  // The time zone call applies the daylight saving rule of the date being converted, not the one
  // in force today.
  SYSTEMTIME u, local;
  if (!FileTimeToSystemTime(&utc, &u) || !SystemTimeToTzSpecificLocalTime(nullptr, &u, &local)) {
    *date = uint16_t((0 << 9) | (1 << 5) | 1);
    *time = 0;
    return;
  }
  // An earlier year would make the year field negative and spill into the other bits.
  if (local.wYear < 1980) {
    *date = uint16_t((0 << 9) | (1 << 5) | 1);
    *time = 0;
    return;
  }
  // The year field has 7 bits, so 1980 + 127 is the last year. Seconds are stored halved, which
  // makes 23:59:58 the latest time. Within range, 2024-03-15 packs as 44, 3 and 15, giving 0x586F.
  if (local.wYear > 2107) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = uint16_t(((local.wYear - 1980) << 9) | (local.wMonth << 5) | local.wDay);
  *time = uint16_t((local.wHour << 11) | (local.wMinute << 5) | (local.wSecond / 2));
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// month must be 1 to 12, as it indexes the table; dosToFileTime clamps it first.
int daysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// A word that names no real moment is taken as the nearest valid one.
bool dosToFileTime(uint16_t date, uint16_t time, FILETIME* utc) {
  SYSTEMTIME local = {};
  local.wYear = WORD(1980 + (date >> 9));
  local.wMonth = WORD(clampInt((date >> 5) & 0x0F, 1, 12));
  // The month has to be settled before this, because the day's upper limit depends on it. A date
  // word of 0 becomes 1980-01-01, and 31 February 2023 becomes the 28th.
  local.wDay = WORD(clampInt(date & 0x1F, 1, daysInMonth(local.wMonth, local.wYear)));
  local.wHour = WORD(clampInt(time >> 11, 0, 23));
  local.wMinute = WORD(clampInt((time >> 5) & 0x3F, 0, 59));
  // The 5-bit field can hold 31, which would mean 62 seconds.
  local.wSecond = WORD(clampInt((time & 0x1F) * 2, 0, 58));
  SYSTEMTIME u;
  return TzSpecificLocalTimeToSystemTime(nullptr, &local, &u) && SystemTimeToFileTime(&u, utc);
}

// upper must already be in capitals. The whole n bytes have to match, so "CONSOLE" is not taken
// for "CON".
bool sameAsciiLetters(const char* a, size_t n, const char* upper) {
  if (strlen(upper) != n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 'a' + 'A') : a[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// The devices Windows opens in place of a file of that name in any folder: the part
// before the first dot decides, blanks at its end dropped, whatever the case.
bool isDeviceName(const char* name) {
  // For "nul .txt" the dot leaves "nul ", and dropping the blank leaves "nul", which matches.
  size_t n = strcspn(name, ".");
  while (n > 0 && name[n - 1] == ' ') n--;
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (sameAsciiLetters(name, n, device)) return true;
  // A name shorter than three bytes stops the comparison at its terminating zero, so nothing past
  // its end is read.
  if (!sameAsciiLetters(name, 3, "COM") && !sameAsciiLetters(name, 3, "LPT")) return false;
  if (n == 4 && name[3] >= '0' && name[3] <= '9') return true;
  // COM1 to COM3 and LPT1 to LPT3 with a superscript digit (U+00B9, U+00B2, U+00B3).
  const unsigned char* d = reinterpret_cast<const unsigned char*>(name + 3);
  // Each superscript digit takes two bytes in UTF-8, hence a length of 5 rather than 4.
  return n == 5 && d[0] == 0xC2 && (d[1] == 0xB9 || d[1] == 0xB2 || d[1] == 0xB3);
}

}  // namespace

// Expects a bare name, since separators and the drive colon are refused. A final dot or blank is
// refused because Windows strips it, and the name would then reach a different file.
bool hostFileNameUsable(const char* name) {
  size_t n = strlen(name);
  if (n == 0 || name[n - 1] == '.' || name[n - 1] == ' ') return false;
  for (const char* p = name; *p; p++)
    if (static_cast<unsigned char>(*p) < 0x20 || strchr("<>:\"/\\|?*", *p)) return false;
  return !isDeviceName(name);
}

// Windows names are case-insensitive already: a path is found as given.
int resolveDosPath(const char* path, char* out, size_t cap) {
  if (cap == 0) return -1;
  // out is filled before the lookup, so the caller has the path to work with even when the result
  // is -1 because nothing exists there.
  size_t n = strlen(path);
  if (n >= cap) n = cap - 1;
  memcpy(out, path, n);
  out[n] = 0;
  if (!*path) return -1;
  static wchar_t wide[kWidePathMax];
  if (!widePath(path, wide)) return -1;
  // Asking for attributes finds folders as well as files and needs no open handle.
  return GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES ? 0 : -1;
}

// Any failed lookup counts as absent, not just a missing name.
bool dosExists(const char* path) {
  char found[PATH_MAX];
  return resolveDosPath(path, found, sizeof found) == 0;
}

int dosOpenRead(const char* path) { return openPath(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY); }

int dosOpenReadWrite(const char* path) { return openPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, _O_RDWR); }

// CREATE_NEW fails with EEXIST when the name is taken, so an existing file is never emptied.
int dosCreate(const char* path) { return openPath(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, _O_RDWR); }

bool gDosNoUnnamedFiles = true;

// Returns the open descriptor of a temporary file and leaves both names in f. dosLinkNew or
// dosPublishNew then gives the file its final name, or dosDiscardNew removes it. An empty temp
// means there is no temporary name to move or delete.
int dosCreateNew(const char* name, unsigned mode, DosNewFile* f) {
  (void)mode;  // access comes from the folder the file is made in
  f->fd = -1;
  f->way = DOS_NAME_RENAME_NOREPLACE;
  f->modeRefused = false;
  f->temp[0] = 0;
  if (strlen(name) >= sizeof f->name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  strcpy(f->name, name);
  // Windows has no unnamed files: a temporary name beside the final one, "." + the
  // name + "." + random letters, which the final rename takes away.
  size_t dirLen = folderLength(name);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; attempt++) {
    uint8_t r[8];
    // Weaker random numbers only risk a clash, and CREATE_NEW turns a clash into another attempt.
    if (systemRandom(r, sizeof r) != 0)
      for (uint8_t& b : r) b = uint8_t(rand());
    char suffix[9];
    // sizeof counts the terminating zero, so the divisor is 62: a byte of 200 gives index 14, the
    // letter o.
    for (int i = 0; i < 8; i++) suffix[i] = kLetters[r[i] % (sizeof kLetters - 1)];
    suffix[8] = 0;
    // The temporary file stays in the target's folder, so the final rename does not cross volumes.
    // snprintf returns the length it needed, so a result of at least the buffer size means the
    // name was cut.
    if (snprintf(f->temp, sizeof f->temp, "%.*s.%s.%s", int(dirLen), name, name + dirLen, suffix) >=
        int(sizeof f->temp)) {
      f->temp[0] = 0;
      errno = ENAMETOOLONG;
      return -1;
    }
    f->fd = openPath(f->temp, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, _O_RDWR);
    if (f->fd >= 0) return f->fd;
    // Only a taken name can be cured by new letters; any other error ends the loop with its errno
    // kept for the caller.
    if (errno != EEXIST) break;
  }
  f->temp[0] = 0;
  return -1;
}

// The test reports a taken name early, and the rename itself still refuses one that appears in
// between. On failure temp is kept, so dosDiscardNew can remove the file.
int dosLinkNew(DosNewFile* f) {
  if (dosExists(f->name)) {
    errno = EEXIST;
    return -1;
  }
  if (renameNoReplace(f->temp, f->name) != 0) return -1;
  f->temp[0] = 0;
  return 0;
}

// Unlike dosLinkNew this replaces a file that already has the final name. On failure temp stays
// set for dosDiscardNew.
int dosPublishNew(DosNewFile* f) {
  static wchar_t a[kWidePathMax], b[kWidePathMax];
  if (!widePath(f->temp, a) || !widePath(f->name, b)) return -1;
  if (!MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING)) {
    failWith(GetLastError());
    return -1;
  }
  f->temp[0] = 0;
  return 0;
}

// After a successful dosLinkNew or dosPublishNew temp is empty, so only the descriptor is closed
// and the finished file stays. Both fields are reset, which makes a second call harmless.
void dosDiscardNew(DosNewFile* f) {
  if (f->fd >= 0) _close(f->fd);
  f->fd = -1;
  if (f->temp[0]) {
    static wchar_t wide[kWidePathMax];
    if (widePath(f->temp, wide)) {
      // A restored file may be read-only already.
      SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(wide);
    }
  }
  f->temp[0] = 0;
}

int dosRename(const char* from, const char* to) {
  if (!dosExists(from)) {
    errno = ENOENT;
    return -1;
  }
  return renameNoReplace(from, to);
}

size_t hostFolderLength(const char* hostPath) { return folderLength(hostPath); }

// newName replaces only the part after the folder, so the file stays where it is.
int renameProgramFile(const char* hostPath, const char* newName) {
  size_t dirLen = folderLength(hostPath);
  char target[PATH_MAX];
  if (dirLen + strlen(newName) + 1 > sizeof target) return -1;
  memcpy(target, hostPath, dirLen);
  strcpy(target + dirLen, newName);
  // Only the case differs: the same file, which a rename may respell.
  if (_stricmp(hostPath + dirLen, newName) != 0 && dosExists(target)) {
    errno = EEXIST;
    return -1;
  }
  return renameNoReplace(hostPath, target);
}

int dosDelete(const char* path) {
  static wchar_t wide[kWidePathMax];
  if (!widePath(path, wide)) return -1;
  if (DeleteFileW(wide)) return 0;
  failWith(GetLastError());
  return -1;
}

int dosClose(int fd) { return _close(fd); }

int dosIsRegularFile(int fd) {
  HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // Consoles and pipes are answered here, before the file information call, which is meant for
  // files on disk.
  if (GetFileType(h) != FILE_TYPE_DISK) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    failWith(GetLastError());
    return -1;
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

// A new file takes the access its folder gives (its inherited ACL).
int dosSetOwnerOnly(int) { return 0; }

// Access is the folder's ACL, not permission bits.
unsigned dosFileMode(int) { return 0; }

// The existence test has opened the name already; a link to nothing fails its open.
bool dosDanglingLink(const char*) { return false; }

// Loops because _read may give fewer bytes than asked. An error does not discard what was already
// read: the count so far is returned and *err tells why it stopped.
long dosReadSome(int fd, void* buf, long count, int* err) {
  char* p = static_cast<char*>(buf);
  long done = 0;
  *err = 0;
  while (done < count) {
    int n = _read(fd, p + done, unsigned(count - done));
    if (n < 0) {
      *err = errno;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// Returns either the full count or -1, even if part of the data has reached the file. A write that
// makes no progress is treated as a full disk, which also keeps the loop from spinning.
long dosWrite(int fd, const void* buf, long count) {
  const char* p = static_cast<const char*>(buf);
  long done = 0;
  while (done < count) {
    int n = _write(fd, p + done, unsigned(count - done));
    if (n < 0) return -1;
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    done += n;
  }
  return done;
}

int64_t dosSeek(int fd, int64_t offset, int whence) { return _lseeki64(fd, offset, whence); }

// _chsize_s returns an error code rather than -1. A length beyond the current end extends the file
// with zero bytes.
int dosTruncate(int fd, int64_t length) { return _chsize_s(fd, length) == 0 ? 0 : -1; }

int64_t fileLength(int fd) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handleOf(fd), &size)) {
    failWith(GetLastError());
    return -1;
  }
  return size.QuadPart;
}

int dosGetFileTime(int fd, uint16_t* date, uint16_t* time) {
  FILETIME written;
  if (!GetFileTime(handleOf(fd), nullptr, nullptr, &written)) {
    failWith(GetLastError());
    return -1;
  }
  fileTimeToDos(written, date, time);
  return 0;
}

// Only the last-write time is set; the null pointers leave the creation and access times alone.
int dosSetFileTime(int fd, uint16_t date, uint16_t time) {
  FILETIME utc;
  if (!dosToFileTime(date, time, &utc)) return -1;
  return SetFileTime(handleOf(fd), nullptr, nullptr, &utc) ? 0 : -1;
}

int64_t dosToUnixTime(uint16_t date, uint16_t time) {
  FILETIME utc;
  if (!dosToFileTime(date, time, &utc)) return 315532800;  // 1980-01-01
  ULARGE_INTEGER t;
  t.LowPart = utc.dwLowDateTime;
  t.HighPart = utc.dwHighDateTime;
  // Windows counts 100 ns steps from 1601, so ten million make a second, and 11644473600 seconds
  // lie between 1601 and 1970.
  return int64_t(t.QuadPart / 10000000ULL) - 11644473600LL;
}

void unixToDosTime(int64_t t, uint16_t* date, uint16_t* time) {
  ULARGE_INTEGER u;
  int64_t ticks = (t + 11644473600LL) * 10000000LL;
  // A moment before 1601 has no unsigned tick count; it is held at 0 and then comes out as the
  // earliest DOS date.
  u.QuadPart = ticks < 0 ? 0 : uint64_t(ticks);
  FILETIME ft = {u.LowPart, u.HighPart};
  fileTimeToDos(ft, date, time);
}

int dosGetAttributes(const char* path, uint16_t* attr) {
  static wchar_t wide[kWidePathMax];
  if (!widePath(path, wide)) return -1;
  DWORD a = GetFileAttributesW(wide);
  if (a == INVALID_FILE_ATTRIBUTES) {
    failWith(GetLastError());
    return -1;
  }
  *attr = uint16_t(a & kKeptAttributes);
  return 0;
}

int dosSetAttributes(const char* path, uint16_t attr) {
  static wchar_t wide[kWidePathMax];
  if (!widePath(path, wide)) return -1;
  // Bits outside the kept four are dropped, and an empty result is passed as
  // FILE_ATTRIBUTE_NORMAL, the value Windows uses for no attributes.
  DWORD a = attr & kKeptAttributes;
  if (SetFileAttributesW(wide, a ? a : FILE_ATTRIBUTE_NORMAL)) return 0;
  failWith(GetLastError());
  return -1;
}

// Reads the current record first, because the call writes times and attributes together: the times
// go back as they were, and attribute bits outside the kept four survive.
int dosSetAttributesFd(int fd, uint16_t attr) {
  FILE_BASIC_INFO info;
  HANDLE h = handleOf(fd);
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) {
    failWith(GetLastError());
    return -1;
  }
  DWORD a = (info.FileAttributes & ~kKeptAttributes) | (attr & kKeptAttributes);
  // In this record 0 means leave the attributes unchanged, so clearing the last bit has to be
  // written as FILE_ATTRIBUTE_NORMAL.
  info.FileAttributes = a ? a : FILE_ATTRIBUTE_NORMAL;
  if (SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info)) return 0;
  failWith(GetLastError());
  return -1;
}

// ---- The program's own file ------------------------------------------------------

int ownProgramPath(char* out, size_t cap) {
  static wchar_t wide[kWidePathMax];
  DWORD n = GetModuleFileNameW(nullptr, wide, DWORD(kWidePathMax));
  // A path that does not fit is cut and the buffer size returned, so a count that reaches the size
  // is a failure too.
  if (n == 0 || n >= kWidePathMax) return -1;
  return wideToUtf8(wide, out, cap);
}

// Opens the wide path directly, with no detour through UTF-8. The caller closes the descriptor.
int openOwnProgram(void) {
  static wchar_t wide[kWidePathMax];
  DWORD n = GetModuleFileNameW(nullptr, wide, DWORD(kWidePathMax));
  if (n == 0 || n >= kWidePathMax) return -1;
  return openWide(wide, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _O_RDONLY);
}
