#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pending_removal.h"
#include "platform/restorer_list.h"

volatile sig_atomic_t gTermRedrawPending = 0;

namespace {

struct termios gSavedTermios;
volatile sig_atomic_t gHaveSaved = 0;
volatile sig_atomic_t gRawActive = 0;

void (*volatile gLeaveHook)(void) = nullptr;
void (*volatile gResumeHook)(void) = nullptr;

int gWakePipe[2] = {-1, -1};

void wake(void) {
  if (gWakePipe[1] >= 0) {
    char b = 1;
    ssize_t w = write(gWakePipe[1], &b, 1);  // a full pipe is already awake
    (void)w;
  }
}

bool gHandlersInstalled = false;

void runRestorers(void) {
  runRegisteredRestorers();
  int fd;
  if (const char* path = takePendingRemoval(&fd)) {
    if (fd >= 0) close(fd);
    unlink(path);
  }
  termRestore();
}

void onFatalSignal(int sig) {
  int saved = errno;
  runRestorers();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  errno = saved;
}

volatile sig_atomic_t gContinuedCount = 0;

void onSuspend(int) {
  int saved = errno;
  sig_atomic_t continuedBefore = gContinuedCount;
  if (gLeaveHook) gLeaveHook();
  bool wasRaw = gRawActive;
  termRestore();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  // A job whose leader is a script may be continued before this process stopped;
  // stopping then would wait for a SIGCONT that has already come.
  if (gContinuedCount == continuedBefore) raise(SIGTSTP);
  // Continued here after SIGCONT.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onSuspend;
  sigaction(SIGTSTP, &sa, nullptr);
  if (wasRaw) termEnterRaw();
  if (gResumeHook) gResumeHook();
  gTermRedrawPending = 1;
  wake();
  errno = saved;
}

void onRedrawSignal(int sig) {
  int saved = errno;
  if (sig == SIGCONT) gContinuedCount = gContinuedCount + 1;
  gTermRedrawPending = 1;
  wake();
  errno = saved;
}

void atExitRestore(void) { runRestorers(); }

// Every signal whose default action ends the process, but KILL and STOP (which cannot
// be caught) and XFSZ (ignored: past a file size limit a write fails and is reported).
// The crash signals are raised by the program itself and are caught whatever their
// disposition was at start.
const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
const int kEndingSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                              SIGVTALRM, SIGPROF, SIGXCPU, SIGPIPE, SIGIO,   SIGSTKFLT, SIGPWR};

bool isCrashSignal(int sig) {
  for (int s : kCrashSignals)
    if (s == sig) return true;
  return false;
}

}  // namespace

int termFatalSignals(int* out, int cap) {
  int n = 0;
  auto add = [&](int sig) {
    if (n < cap) out[n] = sig;
    n++;
  };
  for (int s : kEndingSignals) add(s);
  for (int s : kCrashSignals) add(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; s++) add(s);
  return n;
}

void termFatalSignalSet(sigset_t* set) {
  sigemptyset(set);
  int list[kMaxFatalSignals];
  int n = termFatalSignals(list, kMaxFatalSignals);
  for (int i = 0; i < n && i < kMaxFatalSignals; i++) sigaddset(set, list[i]);
}

FatalSignalBlock::FatalSignalBlock() {
  sigset_t block;
  termFatalSignalSet(&block);
  sigprocmask(SIG_BLOCK, &block, &old);
}

FatalSignalBlock::~FatalSignalBlock() {
  int saved = errno;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
}

bool stdinIsTty(void) { return isatty(STDIN_FILENO) == 1; }
bool stdoutIsTty(void) { return isatty(STDOUT_FILENO) == 1; }

int termEnterRaw(void) {
  if (!stdinIsTty()) return -1;
  if (gRawActive) return 0;
  struct termios t;
  if (tcgetattr(STDIN_FILENO, &t) != 0) return -1;
  if (!gHaveSaved) {
    gSavedTermios = t;
    gHaveSaved = 1;
  }
  t.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  t.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &t) != 0) return -1;
  gRawActive = 1;
  return 0;
}

void termRestore(void) {
  // Keys typed after the last one we read belong to whoever reads next (the shell).
  if (gRawActive && gHaveSaved) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedTermios);
  gRawActive = 0;
}

void termSetSuspendHooks(void (*leave)(void), void (*resume)(void)) {
  gLeaveHook = leave;
  gResumeHook = resume;
}

bool termTakeRedraw(void) {
  if (!gTermRedrawPending) return false;
  gTermRedrawPending = 0;
  return true;
}

void termInstallHandlers(void) {
  if (gHandlersInstalled) return;
  gHandlersInstalled = true;
  atexit(atExitRestore);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  // A second fatal signal waits until the first has put everything back.
  termFatalSignalSet(&sa.sa_mask);
  sa.sa_handler = onFatalSignal;
  if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
  int fatal[kMaxFatalSignals];
  int count = termFatalSignals(fatal, kMaxFatalSignals);
  for (int i = 0; i < count && i < kMaxFatalSignals; i++) {
    struct sigaction was;
    // A signal ignored at start stays ignored (nohup, a shell's background job).
    if (!isCrashSignal(fatal[i]) && sigaction(fatal[i], nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(fatal[i], &sa, nullptr);
  }
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onSuspend;
  sigaction(SIGTSTP, &sa, nullptr);
  // Past a file size limit a write fails (EFBIG) and is reported like a full disk,
  // instead of the process dying with its file half written.
  signal(SIGXFSZ, SIG_IGN);
  // No SA_RESTART: a blocked key read returns so that the screen can be redrawn.
  sa.sa_handler = onRedrawSignal;
  sigaction(SIGWINCH, &sa, nullptr);
  sigaction(SIGCONT, &sa, nullptr);
}

int termWakeFd(void) { return gWakePipe[0]; }

void termDrainWake(void) {
  if (gWakePipe[0] < 0) return;
  char buf[64];
  while (read(gWakePipe[0], buf, sizeof buf) > 0) {
  }
}

void writeAll(int fd, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

int termReadInput(uint8_t* buf, int cap, int timeoutMs, int* got) {
  *got = 0;
  struct pollfd pfd[2] = {{STDIN_FILENO, POLLIN, 0}, {termWakeFd(), POLLIN, 0}};
  int nfds = pfd[1].fd >= 0 ? 2 : 1;
  // Always through poll: a descriptor left non-blocking by another program would
  // otherwise spin here.
  int r = poll(pfd, nfds_t(nfds), timeoutMs);
  if (r == 0) return -1;
  if (r < 0) return -2;
  if (nfds == 2 && (pfd[1].revents & POLLIN)) {
    termDrainWake();
    if (!(pfd[0].revents & (POLLIN | POLLHUP | POLLERR))) return -2;
  }
  ssize_t n = read(STDIN_FILENO, buf, size_t(cap));
  if (n < 0) return (errno == EINTR || errno == EAGAIN) ? -2 : 0;
  if (n == 0) return 0;
  *got = int(n);
  return 1;
}

bool termWritableNow(int fd) {
  struct pollfd p = {fd, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

void termIgnoreBrokenPipe(void) { signal(SIGPIPE, SIG_IGN); }
