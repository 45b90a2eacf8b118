// The plain file services on Linux: whole reads and writes, seek, cut, close.
#include "platform/dos_file.h"

#include <unistd.h>

#include <cerrno>

int dosClose(int fd) { return close(fd); }

// Repeats read until count bytes are in or the end comes. The bytes gathered before an error still
// count, so a short result means end of file only when *err is 0.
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

// All or nothing for the caller: a failure partway gives -1, though earlier bytes may already be
// in the file.
long dosWrite(int fd, const void* buf, long count) {
  const char* p = static_cast<const char*>(buf);
  long done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, size_t(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Without this exit, a write that accepts nothing would repeat forever.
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
