#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (asciiLower(*a) != asciiLower(*b)) return false;
  return *a == *b;
}

void copyOut(char* out, size_t cap, const char* s) {
  if (cap == 0) return;
  size_t n = strlen(s);
  if (n >= cap) n = cap - 1;
  memcpy(out, s, n);
  out[n] = 0;
}

// The host form of a DOS path: '\\' as '/', a leading drive dropped.
void hostForm(const char* path, char* out, size_t cap) {
  if (isAsciiLetter(path[0]) && path[1] == ':') path += 2;
  size_t i = 0;
  for (; path[i] && i + 1 < cap; i++) out[i] = path[i] == '\\' ? '/' : path[i];
  out[i] = 0;
}

bool entryExists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Finds the entry of dir that equals name ignoring case; an exact match wins, among
// the others the smallest by byte order, so the choice does not depend on the
// directory's order.
bool findFolded(const char* dir, const char* name, char* found, size_t cap) {
  DIR* d = opendir(*dir ? dir : ".");
  if (!d) return false;
  bool have = false;
  while (struct dirent* e = readdir(d)) {
    if (!equalsIgnoringCase(e->d_name, name)) continue;
    if (strcmp(e->d_name, name) == 0) {
      copyOut(found, cap, e->d_name);
      have = true;
      break;
    }
    if (!have || strcmp(e->d_name, found) < 0) {
      copyOut(found, cap, e->d_name);
      have = true;
    }
  }
  closedir(d);
  return have;
}

// An existing entry whose name equals the target ignoring case is the same DOS name:
// it stops a rename, unless it is the source itself and only the case changes.
bool blocksRename(const char* source, const char* existing, bool sameSpelling) {
  struct stat a, b;
  bool same = lstat(source, &a) == 0 && lstat(existing, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return !same || sameSpelling;
}

int renameNoReplace(const char* from, const char* to) {
#ifdef SYS_renameat2
  long r = syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */);
  if (r == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // A link fails on an existing target just as the rename must.
  if (link(from, to) != 0) return -1;
  if (unlink(from) != 0) {
    unlink(to);
    return -1;
  }
  return 0;
}

int daysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr uint16_t kKeptAttributes = 0x01 | 0x02 | 0x04 | 0x20;
constexpr char kDosAttribXattr[] = "user.DOSATTRIB";

}  // namespace

int resolveDosPath(const char* path, char* out, size_t cap) {
  if (cap == 0) return -1;
  if (entryExists(path)) {
    copyOut(out, cap, path);
    return 0;
  }
  char host[PATH_MAX];
  hostForm(path, host, sizeof host);
  copyOut(out, cap, host);
  if (!*host) return -1;
  if (entryExists(host)) return 0;

  // Component by component: each one as given, else its case-folded twin.
  char built[PATH_MAX];
  size_t used = 0;
  const char* p = host;
  if (*p == '/') {
    built[used++] = '/';
    while (*p == '/') p++;
  }
  built[used] = 0;
  while (*p) {
    const char* end = strchr(p, '/');
    size_t n = end ? size_t(end - p) : strlen(p);
    char comp[NAME_MAX + 1];
    if (n > NAME_MAX) return -1;
    memcpy(comp, p, n);
    comp[n] = 0;
    char dir[PATH_MAX];
    memcpy(dir, built, used + 1);
    size_t add = n;
    char found[NAME_MAX + 1];
    copyOut(found, sizeof found, comp);
    if (strcmp(comp, ".") != 0 && strcmp(comp, "..") != 0) {
      char probe[PATH_MAX];
      if (snprintf(probe, sizeof probe, "%s%s", dir, comp) >= int(sizeof probe)) return -1;
      if (!entryExists(probe) && !findFolded(dir, comp, found, sizeof found)) return -1;
      add = strlen(found);
    }
    if (used + add + 2 >= sizeof built) return -1;
    memcpy(built + used, found, add);
    used += add;
    p += n;
    while (*p == '/') p++;
    if (*p || end) built[used++] = '/';
    built[used] = 0;
  }
  if (!entryExists(built)) return -1;
  copyOut(out, cap, built);
  return 0;
}

bool dosExists(const char* path) {
  char found[PATH_MAX];
  return resolveDosPath(path, found, sizeof found) == 0;
}

int dosOpenRead(const char* path) {
  char found[PATH_MAX];
  resolveDosPath(path, found, sizeof found);
  // A FIFO without a writer would block the open for good; reads stay blocking.
  int fd = open(found, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int dosOpenReadWrite(const char* path) {
  char found[PATH_MAX];
  resolveDosPath(path, found, sizeof found);
  return open(found, O_RDWR | O_CLOEXEC);
}

int dosCreate(const char* path) { return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); }

bool gDosNoUnnamedFiles = false;

namespace {

// The folder part of a path, with its slash ("" for a bare name).
void folderOf(const char* path, char* out, size_t cap) {
  const char* slash = strrchr(path, '/');
  size_t n = slash ? size_t(slash - path + 1) : 0;
  if (n >= cap) n = cap - 1;
  memcpy(out, path, n);
  out[n] = 0;
}

// A hidden name beside `name` that nobody else picks: "." + the final name + "." +
// random letters.
int hiddenNameFor(const char* name, char* temp, size_t cap) {
  const char* base = strrchr(name, '/');
  base = base ? base + 1 : name;
  char dir[PATH_MAX];
  folderOf(name, dir, sizeof dir);
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint8_t r[8];
  if (getrandom(r, sizeof r, 0) != ssize_t(sizeof r))
    for (uint8_t& b : r) b = uint8_t(rand());
  char suffix[9];
  for (int i = 0; i < 8; i++) suffix[i] = kLetters[r[i] % (sizeof kLetters - 1)];
  suffix[8] = 0;
  if (snprintf(temp, cap, "%s.%s.%s", dir, base, suffix) >= int(cap)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return 0;
}

int createHiddenTemp(const char* name, unsigned mode, char* temp, size_t cap) {
  for (int attempt = 0; attempt < 100; attempt++) {
    if (hiddenNameFor(name, temp, cap) != 0) return -1;
    int fd = open(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool notSupported(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }

int renameNoReplaceOnly(const char* from, const char* to) {
#ifdef SYS_renameat2
  return int(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 1 /* RENAME_NOREPLACE */));
#else
  errno = ENOSYS;
  return -1;
#endif
}

int linkThenUnlink(const char* from, const char* to) {
  if (link(from, to) != 0) return -1;
  if (unlink(from) != 0) {
    int saved = errno;
    unlink(to);
    errno = saved;
    return -1;
  }
  return 0;
}

// Moves the (still empty) temporary file to a second hidden name by each way in turn;
// the first that works is the way its final name will be given.
int probeNameWay(DosNewFile* f) {
  char probe[sizeof f->temp];
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; attempt++) {
    if (hiddenNameFor(f->name, probe, sizeof probe) != 0) return -1;
    if (renameNoReplaceOnly(f->temp, probe) == 0) {
      f->way = DOS_NAME_RENAME_NOREPLACE;
    } else if (err = errno, err == EEXIST || !notSupported(err)) {
      if (err == EEXIST) continue;
      return -1;
    } else if (linkThenUnlink(f->temp, probe) == 0) {
      f->way = DOS_NAME_LINK;
    } else if (err = errno, err == EEXIST) {
      continue;
    } else if (rename(f->temp, probe) == 0) {
      f->way = DOS_NAME_RENAME_AFTER_CHECK;
    } else {
      return -1;
    }
    memcpy(f->temp, probe, sizeof probe);
    return 0;
  }
  errno = err;
  return -1;
}

}  // namespace

int dosCreateNew(const char* name, unsigned mode, DosNewFile* f) {
  f->fd = -1;
  f->way = DOS_NAME_UNNAMED;
  f->modeRefused = false;
  f->temp[0] = 0;
  if (strlen(name) >= sizeof f->name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  strcpy(f->name, name);
  // The unnamed file is linked through /proc/self/fd, which an unprivileged process
  // may do; without /proc it could never get its name.
  if (!gDosNoUnnamedFiles && access("/proc/self/fd", X_OK) == 0) {
    char dir[PATH_MAX];
    folderOf(name, dir, sizeof dir);
    int fd = open(*dir ? dir : ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) return f->fd = fd;
    // A file system or kernel without O_TMPFILE (EOPNOTSUPP, EISDIR) takes the named
    // way; so does any other failure, whose named attempt then tells the real cause
    // (a removed folder answers O_TMPFILE with EPERM, a named creation with ENOENT).
  }
  f->fd = createHiddenTemp(name, mode, f->temp, sizeof f->temp);
  if (f->fd < 0) {
    f->temp[0] = 0;
    return -1;
  }
  if (probeNameWay(f) != 0) {
    int saved = errno;
    close(f->fd);
    unlink(f->temp);
    f->fd = -1;
    f->temp[0] = 0;
    errno = saved;
    return -1;
  }
  return f->fd;
}

int dosLinkNew(DosNewFile* f) {
  char existing[PATH_MAX];
  // The same DOS name in another case stops it as the existence test does.
  if (resolveDosPath(f->name, existing, sizeof existing) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (f->temp[0]) {
    int r = -1;
    switch (f->way) {
      case DOS_NAME_RENAME_NOREPLACE: r = renameNoReplaceOnly(f->temp, f->name); break;
      case DOS_NAME_LINK: r = linkThenUnlink(f->temp, f->name); break;
      // The file system offers nothing better: the test above is the last word.
      default: r = rename(f->temp, f->name); break;
    }
    if (r != 0) return -1;
    f->temp[0] = 0;
    return 0;
  }
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", f->fd);
  if (linkat(AT_FDCWD, self, AT_FDCWD, f->name, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno == EEXIST) return -1;
  // Where /proc refuses, the descriptor itself (a privilege on older kernels).
  return linkat(f->fd, "", AT_FDCWD, f->name, AT_EMPTY_PATH) == 0 ? 0 : -1;
}

int dosPublishNew(DosNewFile* f) {
  if (f->temp[0]) {
    if (rename(f->temp, f->name) != 0) return -1;
    f->temp[0] = 0;
    return 0;
  }
  char self[64];
  snprintf(self, sizeof self, "/proc/self/fd/%d", f->fd);
  auto linkTo = [&](const char* to) {
    if (linkat(AT_FDCWD, self, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno == EEXIST) return -1;
    return linkat(f->fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0 ? 0 : -1;
  };
  if (linkTo(f->name) == 0) return 0;
  if (errno != EEXIST) return -1;
  // An older file of that name goes in one step: linked under a hidden name, which the
  // rename then moves over it.
  char hidden[sizeof f->temp];
  for (int attempt = 0; attempt < 100; attempt++) {
    if (hiddenNameFor(f->name, hidden, sizeof hidden) != 0) return -1;
    if (linkTo(hidden) == 0) break;
    if (errno != EEXIST) return -1;
    hidden[0] = 0;
  }
  if (!hidden[0]) return -1;
  if (rename(hidden, f->name) != 0) {
    int saved = errno;
    unlink(hidden);
    errno = saved;
    return -1;
  }
  return 0;
}

void dosDiscardNew(DosNewFile* f) {
  // Closed first: FUSE keeps an open file that is removed under a hidden name.
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
  if (f->temp[0]) unlink(f->temp);
  f->temp[0] = 0;
}

int dosRename(const char* from, const char* to) {
  char source[PATH_MAX];
  if (resolveDosPath(from, source, sizeof source) != 0) return -1;
  char existing[PATH_MAX];
  if (resolveDosPath(to, existing, sizeof existing) == 0 && blocksRename(source, existing, strcmp(existing, to) == 0)) {
    errno = EEXIST;
    return -1;
  }
  char target[PATH_MAX];
  hostForm(to, target, sizeof target);
  return renameNoReplace(source, target);
}

size_t hostFolderLength(const char* hostPath) {
  const char* slash = strrchr(hostPath, '/');
  return slash ? size_t(slash - hostPath + 1) : 0;
}

int renameProgramFile(const char* hostPath, const char* newName) {
  // Host paths throughout: the real file's directory may hold a '\\' or a ':' that a
  // DOS reading would turn into another place.
  size_t dirLen = hostFolderLength(hostPath);
  char dir[PATH_MAX];
  char target[PATH_MAX];
  if (dirLen + strlen(newName) + 1 > sizeof target) return -1;
  memcpy(dir, hostPath, dirLen);
  dir[dirLen] = 0;
  memcpy(target, hostPath, dirLen);
  strcpy(target + dirLen, newName);
  char existing[PATH_MAX];
  if (findFolded(dir, newName, existing, sizeof existing)) {
    char existingPath[PATH_MAX];
    if (dirLen + strlen(existing) + 1 > sizeof existingPath) return -1;
    memcpy(existingPath, dir, dirLen);
    strcpy(existingPath + dirLen, existing);
    if (blocksRename(hostPath, existingPath, strcmp(existing, newName) == 0)) {
      errno = EEXIST;
      return -1;
    }
  }
  return renameNoReplace(hostPath, target);
}

int dosDelete(const char* path) {
  char found[PATH_MAX];
  resolveDosPath(path, found, sizeof found);
  return unlink(found);
}

int dosClose(int fd) { return close(fd); }

int dosIsRegularFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? 1 : 0;
}

int dosSetOwnerOnly(int fd) { return fchmod(fd, 0600); }

unsigned dosFileMode(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

bool dosDanglingLink(const char* hostPath) {
  struct stat st;
  return stat(hostPath, &st) != 0 && errno == ENOENT;
}

long dosReadSome(int fd, void* buf, long count, int* err) {
  char* p = static_cast<char*>(buf);
  long done = 0;
  *err = 0;
  while (done < count) {
    ssize_t n = read(fd, p + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      break;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

long dosWrite(int fd, const void* buf, long count) {
  const char* p = static_cast<const char*>(buf);
  long done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    done += n;
  }
  return done;
}

int64_t dosSeek(int fd, int64_t offset, int whence) { return lseek(fd, off_t(offset), whence); }

int dosTruncate(int fd, int64_t length) { return ftruncate(fd, off_t(length)); }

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
  int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second keeps its minute
  *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
}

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
  ts[1] = ts[0];
  return futimens(fd, ts);
}

int dosGetAttributes(const char* path, uint16_t* attr) {
  char found[PATH_MAX];
  resolveDosPath(path, found, sizeof found);
  struct stat st;
  if (stat(found, &st) != 0) return -1;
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
  uint16_t word = 0x20;
  char text[32];
  ssize_t n = getxattr(found, kDosAttribXattr, text, sizeof text - 1);
  if (n > 0) {
    text[n] = 0;
    char* end = nullptr;
    unsigned long v = strtoul(text, &end, 16);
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
  if ((kept & ~0x01) == 0x20) {
    fremovexattr(fd, kDosAttribXattr);
  } else {
    char text[16];
    int n = snprintf(text, sizeof text, "0x%x", unsigned(kept));
    fsetxattr(fd, kDosAttribXattr, text, size_t(n), 0);  // dropped where unsupported
  }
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
