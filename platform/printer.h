// Parallel printer service: ports 0 to 2 are LPT1 to LPT3, and the environment variable
// LPTn names what stands behind a port:
//   a device or file path  the bytes as they are (code page 437), appended per job;
//   "|command"             the text piped to `/bin/sh -c command`, as UTF-8 (CR, LF and
//                          tab as stored), its output kept off the screen: only its
//                          last 4096 bytes are kept, for the report of a failure. It
//                          runs in a process group of its own, which is ended whole
//                          when the job stops it and when the viewer is ended by a
//                          signal.
// Without LPT1, LPT1 is "|lp" when the print spooler has a default destination. An empty
// variable is a port switched off. A port is ready when its target can be opened now.
#pragma once
#include <cstdint>

// Status bits as the BIOS printer service reports them.
enum : uint8_t {
  PRINTER_TIMEOUT = 0x01,
  PRINTER_IO_ERROR = 0x08,
  PRINTER_SELECTED = 0x10,
  PRINTER_OUT_OF_PAPER = 0x20,
  PRINTER_NOT_BUSY = 0x80,
};
inline constexpr int kPrinterPorts = 3;

// Status of a port: SELECTED | NOT_BUSY when its target can be opened now, TIMEOUT when
// nothing stands behind it, IO_ERROR when its target cannot be opened.
uint8_t printerStatus(int port);

inline constexpr int kPrinterBufferSize = 65536;
inline constexpr int kPrinterMessageSize = 81;
inline constexpr int kPrinterTailSize = 4096;

// One job: one open, the bytes, one close.
struct PrinterJob {
  int port;                           // 0 to 2
  int fd;                             // the file, device or pipe; -1 when closed
  int pid;                            // the command's process (and its group), or 0
  int outputFd;                       // read end of the command's output pipe, or -1
  int tailAt;                         // where the next output byte goes in tail
  bool tailWrapped;                   // tail has been filled once: it runs on from tailAt
  bool utf8;                          // a command: bytes go out as UTF-8
  bool failed;                        // a write failed or stalled; later bytes are dropped
  int used;                           // bytes waiting in buffer
  char message[kPrinterMessageSize];  // why the job failed, one line of code page 437
  uint8_t buffer[kPrinterBufferSize];
  char tail[kPrinterTailSize];  // the last bytes the command wrote, a ring
};

// Opens the port's target for a job. 0, or -1 with job->message set.
int printerOpen(PrinterJob* job, int port);
// Queues one byte; it goes out in large writes.
void printerPut(PrinterJob* job, uint8_t byte);
// Sends what is left, closes, and waits for a command to end. 0 when every byte went
// out (and a command ended with status 0), else -1 with job->message set.
int printerClose(PrinterJob* job);

// How long a target may take no bytes (or a command take to end) before the job is
// given up, in milliseconds (30 s unless changed).
void printerSetStallTimeout(int ms);
