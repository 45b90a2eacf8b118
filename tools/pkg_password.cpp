// The document password: from a file or typed on the terminal, never from argv.
#include <cstdio>
#include <cstring>

#include "console/keys.h"
#include "console/terminal.h"
#include "tools/pkg.h"
#include "tools/pkg_doc.h"

namespace {

// The viewer's field takes printable ASCII only, so nothing else could ever match.
int checkPassword(const char* source, const char* pw, size_t n) {
  if (n == 0) {
    fprintf(stderr, "vrn-pkg: %s: the password is empty\n", source);
    return -1;
  }
  if (n > size_t(kDocPasswordMax)) {
    fprintf(stderr, "vrn-pkg: %s: the password is %zu characters long; at most 50 can be typed\n", source, n);
    return -1;
  }
  for (size_t i = 0; i < n; i++)
    if (uint8_t(pw[i]) < 32 || uint8_t(pw[i]) > 126) {
      fprintf(stderr, "vrn-pkg: %s: the password may hold only printable ASCII characters (the viewer accepts no others)\n",
              source);
      return -1;
    }
  return 0;
}

void wipe(void* p, size_t n) {
  volatile uint8_t* q = static_cast<volatile uint8_t*>(p);
  while (n--) *q++ = 0;
}

// Masked entry: '*' per character, Backspace deletes, Enter ends, Esc cancels.
int readMasked(const char* prompt, char* buf51) {
  memset(buf51, 0, 51);
  // Raw before the prompt: what is typed after it is neither echoed nor flushed.
  termEnterRaw();
  fputs(prompt, stderr);
  fflush(stderr);
  int len = 0;
  for (;;) {
    int c = readConsoleChar();
    if (c == 0) {
      readConsoleChar();  // an extended key: ignored
      continue;
    }
    if (c == 13) break;
    if (c == 27) {
      fputs("\n", stderr);
      return -1;
    }
    if (c == 8) {
      if (len > 0) {
        buf51[--len] = 0;
        fputs("\b \b", stderr);
      }
    } else if (c >= 32 && c <= 126 && len < kDocPasswordMax) {
      buf51[len++] = char(c);
      fputc('*', stderr);
    } else {
      fputc('\a', stderr);
    }
    fflush(stderr);
  }
  fputs("\n", stderr);
  return 0;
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
  wipe(data.data(), data.size());
  return r;
}

int askPassword(char* password51) {
  if (!stdinIsTty()) {
    fprintf(stderr, "vrn-pkg: --password asks on a terminal; use --password-file FILE when there is none\n");
    return -1;
  }
  char again[51];
  int r = readMasked("Document password: ", password51);
  if (r == 0) r = readMasked("Repeat the password: ", again);
  termRestore();
  if (r != 0) {
    fprintf(stderr, "vrn-pkg: password entry cancelled\n");
  } else if (strcmp(password51, again) != 0) {
    fprintf(stderr, "vrn-pkg: the two passwords differ\n");
    r = -1;
  } else {
    r = checkPassword("terminal", password51, strlen(password51));
  }
  wipe(again, sizeof again);
  if (r != 0) wipe(password51, 51);
  return r;
}
