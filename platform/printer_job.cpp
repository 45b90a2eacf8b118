#include "platform/printer_job.h"

#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

void printerJobStart(PrinterJob* job, int port) {
  job->port = port;
  job->fd = -1;
  job->pid = 0;
  job->outputFd = -1;
  job->tailAt = 0;
  job->tailWrapped = false;
  job->utf8 = false;
  job->failed = false;
  job->used = 0;
  job->message[0] = 0;
}

void printerFail(PrinterJob* job, const char* what) {
  if (job->failed) return;
  job->failed = true;
  char text[256];
  snprintf(text, sizeof text, "LPT%d: %s", job->port + 1, what);
  size_t at = 0, n = strlen(text), out = 0;
  while (at < n && out + 1 < sizeof job->message) {
    uint32_t cp;
    int used = decodeUtf8(reinterpret_cast<const uint8_t*>(text) + at, n - at, &cp);
    if (used <= 0) {
      used = 1;
      cp = '?';
    }
    at += size_t(used);
    int b = cp < 0x20 || cp == 0x7F ? ' ' : unicodeToCp437(cp);
    job->message[out++] = char(b < 0 ? '?' : b);
  }
  job->message[out] = 0;
}

void printerPut(PrinterJob* job, uint8_t byte) {
  if (job->used + 4 > kPrinterBufferSize) printerFlush(job);
  if (job->utf8 && byte != 9 && byte != 10 && byte != 13) {
    char u[4];
    int n = cp437ToUtf8(byte, u);
    memcpy(job->buffer + job->used, u, size_t(n));
    job->used += n;
  } else {
    job->buffer[job->used++] = byte;
  }
}
