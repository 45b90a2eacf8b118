// DOS names on a Linux file system: a path looked up component by component,
// ASCII case aside; opens, renames and deletes by such a name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_file.h"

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

// A component's bytes mean nothing to Linux but '/' and NUL, which never reach here.
bool hostFileNameUsable(const char*) { return true; }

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
