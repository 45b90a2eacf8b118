// The document password: from a file or typed on the terminal, never from argv.
#include "tools/pkg_password.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "format/doc_format.h"
#include "platform/masked_input.h"
#include "platform/terminal.h"
#include "tools/pkg.h"
#include "tools/pkg_error.h"

namespace {

// The viewer's field takes printable ASCII only, so nothing else could ever match.
int checkPassword(const char* source, const char* pw, size_t n) {
  if (n == 0) {
    pkgError("%s: the password is empty", source);
    return -1;
  }
  if (n > size_t(kDocPasswordMax)) {
    pkgError("%s: the password is %zu characters long; at most 50 can be typed", source, n);
    return -1;
  }
  for (size_t i = 0; i < n; i++)
    if (uint8_t(pw[i]) < 32 || uint8_t(pw[i]) > 126) {
      pkgError("%s: the password may hold only printable ASCII characters (the viewer accepts no others)", source);
      return -1;
    }
  return 0;
}

void say(int tty, const char* text) { writeAll(tty, text, strlen(text)); }

// Masked entry on the terminal: '*' per character, Backspace deletes, Enter ends, Esc
// cancels. Keys are read from standard input, which the caller has made the terminal.
int readMasked(int tty, const char* prompt, char* buf51) {
  memset(buf51, 0, 51);
  // Raw before the prompt: what is typed after it is neither echoed nor flushed.
  termEnterRaw();
  say(tty, prompt);
  const MaskedTarget line = {.echo = maskedEchoOnTerminal, .mask = '*', .column = 0, .row = 0, .fd = tty};
  int r = readMaskedInput(&line, kDocPasswordMax, buf51);
  say(tty, "\n");
  return r;
}

}  // namespace

int readPasswordFile(const char* path, char* password51) {
  std::vector<uint8_t> data;
  if (readWholeFile(path, &data) != 0) return -1;
  size_t n = 0;
  while (n < data.size() && data[n] != '\n') n++;
  if (n > 0 && data[n - 1] == '\r') n--;
  int r = checkPassword(path, reinterpret_cast<const char*>(data.data()), n);
  if (r == 0) {
    memset(password51, 0, 51);
    memcpy(password51, data.data(), n);
  }
  explicit_bzero(data.data(), data.size());
  return r;
}

int askPassword(char* password51) {
  // The controlling terminal, even when standard input and error are redirected: the
  // password is neither read from a pipe nor its prompts sent into a log.
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    pkgError("--password asks on a terminal; use --password-file FILE when there is none");
    return -1;
  }
  // The key reader reads standard input: the terminal stands in for it meanwhile.
  int savedIn = dup(STDIN_FILENO);
  dup2(tty, STDIN_FILENO);
  char again[51];
  int r = readMasked(tty, "Document password: ", password51);
  if (r == 0) r = readMasked(tty, "Repeat the password: ", again);
  termRestore();
  if (savedIn >= 0) {
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
  } else {
    close(STDIN_FILENO);
  }
  close(tty);
  if (r != 0) {
    pkgError("password entry cancelled");
  } else if (strcmp(password51, again) != 0) {
    pkgError("the two passwords differ");
    r = -1;
  } else {
    r = checkPassword("terminal", password51, strlen(password51));
  }
  explicit_bzero(again, sizeof again);
  if (r != 0) explicit_bzero(password51, 51);
  return r;
}
