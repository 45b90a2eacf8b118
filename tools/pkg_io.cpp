/*
 * Reads inputs whole and writes outputs so that a file takes its final name only once it is
 * complete. An Output goes from outputOpen through outputWrite to outputFinish, which sets the
 * mode, syncs, renames and closes; outputDiscard gives it up at any point before the rename. Its
 * fd of -1 means there is nothing left to discard. The remaining functions append a checksum to a
 * buffer, find the seal record in a program image and give the directory of the running program.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "format/file_sum.h"
#include "format/le.h"
#include "format/seal.h"
#include "platform/output_file.h"
#include "platform/own_program.h"
#include "platform/terminal.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"

// An open that fails leaves out untouched; a read that fails leaves in it what was read so far.
int readWholeFile(const char* path, std::vector<uint8_t>* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    pkgError("%s: %s", path, strerror(errno));
    return -1;
  }
  out->clear();
  struct stat st;
  // The size is only a hint to save reallocations. Reading goes on to end of file, so pipes and
  // files that grow work too.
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

int refuseIrregularOutput(const char* path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link is refused even if it leads to a regular file.
  // A name that does not exist yet passes.
  if (lstat(path, &st) != 0 || S_ISREG(st.st_mode)) return 0;
  pkgError("%s: not a regular file; nothing written", path);
  return -1;
}

int outputOpen(Output* o, const char* path) {
  // The pointer is stored, not the text, so path has to live until the output is finished or
  // discarded.
  o->path = path;
  o->fd = -1;
  if (refuseIrregularOutput(path) != 0) return -1;
  termInstallHandlers();
  // Owner-only until it is finished, where it gets its mode.
  o->fd = createOutputFile(path, true, &o->file);
  if (o->fd < 0) {
    pkgError("%s: cannot create: %s", path, strerror(errno));
    return -1;
  }
  return 0;
}

void outputDiscard(Output* o) {
  if (o->fd >= 0) discardOutputFile(&o->file);
  o->fd = -1;
}

// Continues after short writes until all n bytes are out. On failure the Output stays open and the
// caller has to discard it.
int outputWrite(Output* o, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t w = write(o->fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      pkgError("%s: write failed: %s", o->path, w < 0 ? strerror(errno) : "no space");
      return -1;
    }
    p += w;
    n -= size_t(w);
  }
  return 0;
}

int outputFinish(Output* o, unsigned mode) {
  // umask can be read only by setting it, hence the second call to put it back. fchmod ignores the
  // mask, so it is applied by hand: 0666 with mask 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  // A file system without modes (FAT through FUSE) keeps its own.
  if (fchmod(o->fd, mode & ~mask) != 0) {
    if (errno != ENOSYS && errno != EPERM && errno != EOPNOTSUPP) {
      pkgError("%s: write failed: %s", o->path, strerror(errno));
      outputDiscard(o);
      return -1;
    }
    struct stat st;
    if (fstat(o->fd, &st) == 0)
      pkgError("warning: %s: the file system cannot set its mode; it keeps %03o", o->path, unsigned(st.st_mode & 0777));
  }
  // Synced before it gets its name, so a crash cannot leave an empty file under it.
  if (fsync(o->fd) != 0) {
    pkgError("%s: write failed: %s", o->path, strerror(errno));
    outputDiscard(o);
    return -1;
  }
  // Looked at again just before: something may have taken the name meanwhile.
  if (refuseIrregularOutput(o->path) != 0) {
    outputDiscard(o);
    return -1;
  }
  if (publishOutputFile(&o->file) != 0) {
    pkgError("%s: cannot rename into place: %s", o->path, strerror(errno));
    outputDiscard(o);
    return -1;
  }
  int fd = o->fd;
  // Cleared before close, so a later outputDiscard does nothing. The file already has its final
  // name here, which is why a failed close removes it by path.
  o->fd = -1;
  if (close(fd) != 0) {
    pkgError("%s: write failed: %s", o->path, strerror(errno));
    unlink(o->path);
    return -1;
  }
  return 0;
}

int writeFileAtomic(const char* path, const std::vector<uint8_t>& data, unsigned mode) {
  Output out;
  if (outputOpen(&out, path) != 0) return -1;
  if (outputWrite(&out, data.data(), data.size()) != 0) {
    outputDiscard(&out);
    return -1;
  }
  // outputFinish cleans up after its own failures, so no discard is needed here.
  return outputFinish(&out, mode);
}

void appendSealTrailer(std::vector<uint8_t>* data) {
  FileSumState st;
  fileSumInit(&st);
  fileSumUpdate(&st, data->data(), data->size());
  uint8_t t[4];
  // The low 32 bits of the sum, little-endian. They are taken before the insert, so the trailer
  // does not cover itself.
  writeLe32(t, uint32_t(st.sum));
  data->insert(data->end(), t, t + 4);
}

// Gives the offset of the record in image, or -1 if it is absent, cut off or ambiguous. A
// documentOffset of 0 leaves the search to findSealRecord.
int64_t findViewerSealRecord(const uint8_t* image, size_t n) {
  const void* hit = memmem(image, n, kSealMarker, sizeof kSealMarker);
  if (!hit) return -1;
  size_t first = size_t(static_cast<const uint8_t*>(hit) - image);
  if (first + kSealRecordSize > n) return -1;
  uint32_t documentOffset = readLe32(image + first + offsetof(SealRecord, documentOffset));
  if (documentOffset == 0) return findSealRecord(image, n);
  // A second marker starting before the block makes the record ambiguous.
  size_t end = documentOffset < n ? size_t(documentOffset) : n;
  size_t from = first + 1;
  // The window reaches past end by one byte less than the marker, to catch one that starts on the
  // last byte before end. With end 1000 and a marker of 8 bytes it would stop at 1007, the end of
  // a marker starting at 999.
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
  // For a program directly in the root, cutting at the slash leaves an empty string, which stands
  // for "/".
  return path[0] ? std::string(path) : std::string("/");
}
