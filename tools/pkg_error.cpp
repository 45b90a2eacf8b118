/*
 * Formats each message into one string, with prefix and newline, and hands it to standard error in
 * a single call. Both public functions only gather their arguments for report.
 */
#include "tools/pkg_error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void report(const char* command, const char* fmt, va_list args) {
  std::string line = command ? std::string("vrn-pkg ") + command + ": " : std::string("vrn-pkg: ");
  va_list again;
  // Measuring uses up args, so the second pass needs its own copy. The extra byte holds
  // vsnprintf's terminating zero and is then cut off.
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, fmt, args);
  if (n > 0) {
    size_t head = line.size();
    line.resize(head + size_t(n) + 1);
    vsnprintf(&line[head], size_t(n) + 1, fmt, again);
    line.resize(head + size_t(n));
  }
  va_end(again);
  line += '\n';
  // One write, so that messages of processes sharing the stream do not interleave.
  fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void pkgError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report(nullptr, fmt, args);
  va_end(args);
}

void pkgCommandError(const char* command, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  report(command, fmt, args);
  va_end(args);
}
