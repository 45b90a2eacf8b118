// What DOS keeps about a file, on Linux: length, kind and mode, date and time words,
// attribute words (FAT's own, else an extended attribute).
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/dos_file.h"

namespace {

// The month indexes the table directly, so it must be 1 to 12; dosToUnixTime clamps it first.
int daysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Read-only, hidden, system and archive: the bits a caller may change. The directory and volume
// label bits stay out.
constexpr uint16_t kKeptAttributes = 0x01 | 0x02 | 0x04 | 0x20;
constexpr char kDosAttribXattr[] = "user.DOSATTRIB";

}  // namespace

int dosIsRegularFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? 1 : 0;
}

int dosSetOwnerOnly(int fd) { return fchmod(fd, 0600); }

// A result of 0 means either a failed fstat or a file with no permission bits.
unsigned dosFileMode(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

bool dosDanglingLink(const char* hostPath) {
  struct stat st;
  return stat(hostPath, &st) != 0 && errno == ENOENT;
}

// Measures by seeking to the end and back, so the descriptor's position survives; one that cannot
// seek, such as a pipe, gives -1.
int64_t fileLength(int fd) {
  off_t here = lseek(fd, 0, SEEK_CUR);
  if (here < 0) return -1;
  off_t end = lseek(fd, 0, SEEK_END);
  lseek(fd, here, SEEK_SET);
  return end;
}

void unixToDosTime(int64_t t, uint16_t* date, uint16_t* time) {
  time_t tt = time_t(t);
  struct tm tm;
  // A time whose year does not fit struct tm gets the nearest end of the DOS range: the start of
  // 1980 or the last two seconds of 2107.
  if (!localtime_r(&tt, &tm)) {
    tm = {};
    tm.tm_year = t < 0 ? 80 : 207;
    tm.tm_mon = t < 0 ? 0 : 11;
    tm.tm_mday = t < 0 ? 1 : 31;
    if (t >= 0) tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 58;
  }
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    *date = uint16_t((0 << 9) | (1 << 5) | 1);
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  // Example: 2024-03-15 13:45:31 packs to date 0x586F (44, 3, 15) and time 0x6DAF (13, 45, 15).
  // Seconds are stored halved, so 31 reads back as 30.
  int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second keeps its minute
  *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
}

// Out-of-range fields are clamped, since mktime would carry them over: 31 February becomes the
// 28th or 29th, not a day in March. A date word of 0 gives 1 January 1980.
int64_t dosToUnixTime(uint16_t date, uint16_t time) {
  int year = 1980 + (date >> 9);
  int month = clampInt((date >> 5) & 0x0F, 1, 12);
  int day = clampInt(date & 0x1F, 1, daysInMonth(month, year));
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = clampInt(time >> 11, 0, 23);
  tm.tm_min = clampInt((time >> 5) & 0x3F, 0, 59);
  tm.tm_sec = clampInt((time & 0x1F) * 2, 0, 58);
  // Lets mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return int64_t(mktime(&tm));
}

int dosGetFileTime(int fd, uint16_t* date, uint16_t* time) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  unixToDosTime(int64_t(st.st_mtime), date, time);
  return 0;
}

int dosSetFileTime(int fd, uint16_t date, uint16_t time) {
  struct timespec ts[2];
  ts[0].tv_sec = time_t(dosToUnixTime(date, time));
  ts[0].tv_nsec = 0;
  // Access and modification time both take the DOS stamp.
  ts[1] = ts[0];
  return futimens(fd, ts);
}

int dosGetAttributes(const char* path, uint16_t* attr) {
  char found[PATH_MAX];
  // The result can be ignored: on failure found still holds the path in host form, and the stat
  // below reports the error.
  resolveDosPath(path, found, sizeof found);
  struct stat st;
  if (stat(found, &st) != 0) return -1;
  // Non-blocking, so a FIFO without a writer cannot hang the query. A file that cannot be opened
  // falls through to the mode bits.
  int fd = open(found, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    uint32_t fat = 0;
    int r = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat);
    close(fd);
    if (r == 0) {
      *attr = uint16_t(fat);
      return 0;
    }
  }
  // Archive alone is the default for a file without a stored attribute.
  uint16_t word = 0x20;
  char text[32];
  ssize_t n = getxattr(found, kDosAttribXattr, text, sizeof text - 1);
  if (n > 0) {
    text[n] = 0;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 16);
    // Only text starting with 0x counts. The stored read-only bit is dropped because the mode
    // decides it below: "0x23" yields 0x22.
    if (end != text && (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))
      word = uint16_t(v & (kKeptAttributes & ~0x01));
  }
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) word |= 0x01;
  *attr = word;
  return 0;
}

int dosSetAttributesFd(int fd, uint16_t attr) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  uint32_t fat = 0;
  if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0) {
    // Bits outside the mask, such as the directory bit, keep the value the file system reported.
    fat = (fat & ~uint32_t(kKeptAttributes)) | (attr & kKeptAttributes);
    return ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &fat) == 0 ? 0 : -1;
  }
  mode_t mode = st.st_mode & 07777;
  mode_t want = mode;
  if (attr & 0x01) want &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else if ((want & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) want |= S_IWUSR;
  // A read-only file refuses a user extended attribute to its own (non-root) owner:
  // lend it the owner's write bit for the change, then settle the final mode.
  if (!(mode & S_IWUSR) && fchmod(fd, mode | S_IWUSR) == 0) mode |= S_IWUSR;
  uint16_t kept = attr & kKeptAttributes;
  // Archive alone is what dosGetAttributes assumes when nothing is stored, so the extended
  // attribute is removed instead of written.
  if ((kept & ~0x01) == 0x20) {
    fremovexattr(fd, kDosAttribXattr);
  } else {
    char text[16];
    int n = snprintf(text, sizeof text, "0x%x", unsigned(kept));
    fsetxattr(fd, kDosAttribXattr, text, size_t(n), 0);  // dropped where unsupported
  }
  // mode includes any lent write bit, so this also takes it back: 0444 set read-only again becomes
  // 0644 above, differs from want, and returns to 0444.
  if (want != mode && fchmod(fd, want) != 0) return -1;
  return 0;
}

int dosSetAttributes(const char* path, uint16_t attr) {
  char found[PATH_MAX];
  resolveDosPath(path, found, sizeof found);
  int fd = open(found, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  int r = dosSetAttributesFd(fd, attr);
  close(fd);
  return r;
}
