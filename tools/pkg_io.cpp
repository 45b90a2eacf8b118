#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/file_sum.h"
#include "console/le.h"
#include "console/seal.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"

int readWholeFile(const char* path, std::vector<uint8_t>* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    pkgError("%s: %s", path, strerror(errno));
    return -1;
  }
  out->clear();
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out->reserve(size_t(st.st_size));
  uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      pkgError("%s: %s", path, strerror(errno));
      close(fd);
      return -1;
    }
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  close(fd);
  return 0;
}

int writeFileAtomic(const char* path, const std::vector<uint8_t>& data, unsigned mode) {
  std::string tmp = std::string(path) + ".tmpXXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back(0);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    fprintf(stderr, "vrn-pkg: %s: cannot create: %s\n", path, strerror(errno));
    return -1;
  }
  size_t done = 0;
  while (done < data.size()) {
    ssize_t w = write(fd, data.data() + done, data.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      fprintf(stderr, "vrn-pkg: %s: write failed: %s\n", path, strerror(errno));
      close(fd);
      unlink(name.data());
      return -1;
    }
    done += size_t(w);
  }
  mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, mode & ~mask) != 0 || fsync(fd) != 0 || close(fd) != 0) {
    fprintf(stderr, "vrn-pkg: %s: write failed: %s\n", path, strerror(errno));
    unlink(name.data());
    return -1;
  }
  if (rename(name.data(), path) != 0) {
    fprintf(stderr, "vrn-pkg: %s: cannot rename into place: %s\n", path, strerror(errno));
    unlink(name.data());
    return -1;
  }
  return 0;
}

void appendSealTrailer(std::vector<uint8_t>* data) {
  FileSumState st;
  fileSumInit(&st);
  fileSumUpdate(&st, data->data(), data->size());
  uint8_t t[4];
  writeLe32(t, uint32_t(st.sum));
  data->insert(data->end(), t, t + 4);
}

int64_t findViewerSealRecord(const uint8_t* image, size_t n) {
  const void* hit = memmem(image, n, kSealMarker, sizeof kSealMarker);
  if (!hit) return -1;
  size_t first = size_t(static_cast<const uint8_t*>(hit) - image);
  if (first + kSealRecordSize > n) return -1;
  uint32_t documentOffset = readLe32(image + first + sizeof kSealMarker);
  if (documentOffset == 0) return findSealRecord(image, n);
  // A second marker starting before the block makes the record ambiguous.
  size_t end = documentOffset < n ? size_t(documentOffset) : n;
  size_t from = first + 1;
  size_t span = end + sizeof kSealMarker - 1 < n ? end + sizeof kSealMarker - 1 : n;
  if (span > from && memmem(image + from, span - from, kSealMarker, sizeof kSealMarker)) return -1;
  return int64_t(first);
}

std::string pkgOwnDir(void) {
  char path[4096];
  if (ownProgramPath(path, sizeof path) != 0) return ".";
  char* slash = strrchr(path, '/');
  if (!slash) return ".";
  *slash = 0;
  return path[0] ? std::string(path) : std::string("/");
}
