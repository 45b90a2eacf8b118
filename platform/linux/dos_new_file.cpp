// The naming protocol of a new file: written unnamed, named only when complete.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_file.h"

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
