#include "platform/printer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/printer_job.h"
#include "platform/terminal.h"

extern char** environ;

namespace {

enum TargetKind { TARGET_NONE, TARGET_PATH, TARGET_COMMAND };

struct Target {
  TargetKind kind;
  const char* text;  // the path, or the command without its '|'
  char name[5];      // "LPT1"
};

// The spooler's default destination is asked for at most this long: a hung spooler must
// not freeze the viewer.
constexpr int kSpoolerQueryMs = 2000;
int gStallTimeoutMs = 30000;

int64_t nowMs(void) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleepMs(int ms) {
  timespec t = {ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The shell's reserved words and special built-ins: found without a file.
bool isShellWord(const char* word) {
  static const char* const kWords[] = {"if",   "while",  "until",    "for",     "case",  "{",     "!",     "exec",
                                       "eval", "export", "set",      "command", ".",     ":",     "cd",    "trap",
                                       "exit", "return", "readonly", "unset",   "shift", "times", "break", "continue"};
  for (const char* w : kWords)
    if (strcmp(word, w) == 0) return true;
  return false;
}

// A command line's program, as the shell would find it; anything the shell itself would
// have to interpret first only needs the shell.
bool commandCanStart(const char* command) {
  while (*command == ' ' || *command == '\t') command++;
  size_t n = strcspn(command, " \t");
  if (n == 0) return false;
  char word[4096];
  if (n >= sizeof word) return false;
  memcpy(word, command, n);
  word[n] = 0;
  if (strpbrk(word, "'\"`$\\=(){}<>;&|*?[~!#") != nullptr || isShellWord(word)) return access("/bin/sh", X_OK) == 0;
  struct stat st;
  if (strchr(word, '/') != nullptr) return stat(word, &st) == 0 && S_ISREG(st.st_mode) && access(word, X_OK) == 0;
  const char* path = getenv("PATH");
  if (path == nullptr) path = "/usr/local/bin:/usr/bin:/bin";
  while (*path) {
    size_t d = strcspn(path, ":");
    char full[8192];
    if (d == 0) snprintf(full, sizeof full, "%s", word);
    else snprintf(full, sizeof full, "%.*s/%s", int(d), path, word);
    if (stat(full, &st) == 0 && S_ISREG(st.st_mode) && access(full, X_OK) == 0) return true;
    path += d;
    if (*path == ':') path++;
  }
  return false;
}

// Waits up to ms for pid to end; true with *status set when it did.
bool waitChild(pid_t pid, int ms, int* status) {
  int64_t until = nowMs() + ms;
  for (;;) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno != EINTR) return true;
    if (nowMs() >= until) return false;
    sleepMs(5);
  }
}

void killChild(pid_t pid) {
  kill(pid, SIGKILL);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Every descriptor above 2 is closed in the child. A C library without closefrom among
// the spawn actions gets one close action for each descriptor open now.
void closeOthersInChild(posix_spawn_file_actions_t* actions) {
#if VRN_HAVE_ADDCLOSEFROM
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
#else
  DIR* d = opendir("/proc/self/fd");
  if (!d) {
    // No /proc: every descriptor below the limit.
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < int(limit); fd++)
      if (fcntl(fd, F_GETFD) >= 0) posix_spawn_file_actions_addclose(actions, fd);
    return;
  }
  int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long fd = strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != 0 || fd <= 2 || fd == own) continue;
    posix_spawn_file_actions_addclose(actions, int(fd));
  }
  closedir(d);
#endif
}

// A child with the default dispositions and an empty mask (the viewer's own handlers and
// its ignored SIGPIPE are not its business), and none of the viewer's descriptors.
void prepareSpawn(posix_spawnattr_t* attr, posix_spawn_file_actions_t* actions, int in, int out, int err,
                  bool ownGroup = false) {
  posix_spawnattr_init(attr);
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(attr, &all);
  posix_spawnattr_setsigmask(attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  // A group of its own, so that whatever the command starts can be ended with it.
  if (ownGroup) {
    posix_spawnattr_setpgroup(attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(attr, flags);
  posix_spawn_file_actions_init(actions);
  posix_spawn_file_actions_adddup2(actions, in, 0);
  posix_spawn_file_actions_adddup2(actions, out, 1);
  posix_spawn_file_actions_adddup2(actions, err, 2);
  closeOthersInChild(actions);
}

// The spooler's answer to "which is the default destination?", in the C locale.
bool spoolerHasDefault(void) {
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int fds[2];
  if (devNull < 0 || pipe2(fds, O_CLOEXEC) != 0) {
    if (devNull >= 0) close(devNull);
    return false;
  }
  // The environment as it is, with the messages in English.
  size_t n = 0;
  while (environ[n]) n++;
  char** env = static_cast<char**>(calloc(n + 2, sizeof(char*)));
  size_t k = 0;
  char cLocale[] = "LC_ALL=C";
  if (env) {
    for (size_t i = 0; i < n; i++)
      if (strncmp(environ[i], "LC_ALL=", 7) != 0) env[k++] = environ[i];
    env[k++] = cLocale;
  }
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  prepareSpawn(&attr, &actions, devNull, fds[1], devNull);
  char arg0[] = "lpstat", arg1[] = "-d";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  bool started = env && posix_spawnp(&pid, "lpstat", &actions, &attr, argv, env) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  free(env);
  close(fds[1]);
  close(devNull);
  char answer[1024];
  size_t got = 0;
  bool ended = false;
  if (started) {
    int64_t until = nowMs() + kSpoolerQueryMs;
    for (;;) {
      int left = int(until - nowMs());
      if (left <= 0) break;
      pollfd p = {fds[0], POLLIN, 0};
      int r = poll(&p, 1, left);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      ssize_t m = read(fds[0], answer + got, sizeof answer - 1 - got);
      if (m < 0 && errno == EINTR) continue;
      if (m <= 0) {
        ended = true;
        break;
      }
      got += size_t(m);
      if (got == sizeof answer - 1) break;
    }
  }
  close(fds[0]);
  answer[got] = 0;
  int status = 0;
  if (started) {
    int left = ended ? kSpoolerQueryMs : 0;
    if (!waitChild(pid, left, &status)) {
      killChild(pid);
      return false;
    }
  }
  return started && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         strstr(answer, "system default destination: ") != nullptr;
}

Target targetOf(int port) {
  Target t = {TARGET_NONE, "", "LPT1"};
  if (port < 0 || port >= kPrinterPorts) return t;
  t.name[3] = char('1' + port);
  const char* value = getenv(t.name);
  if (value == nullptr) {
    if (port == 0 && commandCanStart("lp") && spoolerHasDefault()) {
      t.kind = TARGET_COMMAND;
      t.text = "lp";
    }
    return t;
  }
  if (value[0] == 0) return t;
  if (value[0] == '|') {
    t.kind = TARGET_COMMAND;
    t.text = value + 1;
  } else {
    t.kind = TARGET_PATH;
    t.text = value;
  }
  return t;
}

// A file that does not exist yet is ready when its folder takes a new file.
bool pathCanOpen(const char* path) {
  int fd = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  char dir[4096];
  if (snprintf(dir, sizeof dir, "%s", path) >= int(sizeof dir)) return false;
  char* slash = strrchr(dir, '/');
  if (slash == nullptr) snprintf(dir, sizeof dir, ".");
  else if (slash == dir) dir[1] = 0;
  else *slash = 0;
  struct stat st;
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && faccessat(AT_FDCWD, dir, W_OK | X_OK, AT_EACCESS) == 0;
}

void drainOutput(PrinterJob* job);

// Writes everything, waiting while the target is busy; a target that takes nothing for
// the stall timeout fails the job.
void writeOut(PrinterJob* job, const uint8_t* data, int count) {
  int64_t lastProgress = nowMs();
  int busy = 0;
  while (count > 0 && !job->failed) {
    ssize_t n = write(job->fd, data, size_t(count));
    if (n > 0) {
      data += n;
      count -= int(n);
      lastProgress = nowMs();
      busy = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EPIPE && job->pid > 0) {
      // The command stopped reading; its exit status tells whether that was a failure.
      job->used = 0;
      close(job->fd);
      job->fd = -1;
      return;
    }
    if (n < 0 && errno != EAGAIN) {
      char what[160];
      snprintf(what, sizeof what, "writing failed: %s", strerror(errno));
      printerFail(job, what);
      return;
    }
    if (nowMs() - lastProgress >= gStallTimeoutMs) {
      char what[160];
      snprintf(what, sizeof what, "the printer took nothing for %d s; job cancelled", gStallTimeoutMs / 1000);
      printerFail(job, what);
      return;
    }
    // The command's output is read meanwhile: one that writes while it reads would
    // otherwise wait on us as we wait on it.
    pollfd p[2] = {{job->fd, POLLOUT, 0}, {job->outputFd, POLLIN, 0}};
    int r = poll(p, job->outputFd >= 0 ? 2 : 1, 100);
    if (r > 0 && job->outputFd >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      drainOutput(job);
      continue;
    }
    // A device that cannot tell when it will take more must not make this spin.
    if (r != 0 && ++busy > 1) sleepMs(10);
  }
}

struct sigaction gSavedPipe;
bool gPipeSaved = false;

// A target that goes away mid-job gives EPIPE instead of ending the viewer.
void ignorePipeSignal(void) {
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  gPipeSaved = sigaction(SIGPIPE, &ignore, &gSavedPipe) == 0;
}

void restorePipeSignal(void) {
  if (gPipeSaved) sigaction(SIGPIPE, &gSavedPipe, nullptr);
  gPipeSaved = false;
}

// The command's process group while a job runs, for the fatal-signal path.
volatile sig_atomic_t gRunningGroup = 0;

// A fatal signal ends the viewer: the command and all it started go with it (TERM,
// then KILL after a short wait). Async-signal-safe.
void endGroupOnSignal(void) {
  pid_t group = gRunningGroup;
  if (group <= 0) return;
  gRunningGroup = 0;
  kill(-group, SIGTERM);
  for (int i = 0; i < 20; i++) {
    int status;
    waitpid(group, &status, WNOHANG);
    if (kill(-group, 0) != 0 && errno == ESRCH) return;
    timespec t = {0, 10 * 1000000L};
    nanosleep(&t, nullptr);
  }
  kill(-group, SIGKILL);
}

// Reads what the command wrote into the ring, as far as it goes without waiting.
void drainOutput(PrinterJob* job) {
  while (job->outputFd >= 0) {
    ssize_t n = read(job->outputFd, job->tail + job->tailAt, size_t(kPrinterTailSize - job->tailAt));
    if (n > 0) {
      job->tailAt += int(n);
      if (job->tailAt == kPrinterTailSize) {
        job->tailAt = 0;
        job->tailWrapped = true;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    close(job->outputFd);  // the end of its output, or an error: nothing more to read
    job->outputFd = -1;
  }
}

// No process of the group is left but zombies, which another parent (init, where it
// reaps at all) has still to collect.
bool groupIsGone(pid_t group) {
  if (kill(-group, 0) != 0 && errno == ESRCH) return true;
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool alive = false;
  while (struct dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char path[300], stat[512];
    snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = 0;
    const char* after = strrchr(stat, ')');  // the name may hold anything
    char state = 0;
    int parent = 0, pgrp = 0;
    if (after && sscanf(after + 1, " %c %d %d", &state, &parent, &pgrp) == 3 && pgrp == group && state != 'Z' &&
        state != 'X') {
      alive = true;
      break;
    }
  }
  closedir(proc);
  return !alive;
}

// Waits up to ms for the command to end, reading its output meanwhile; true with
// *status set when it did.
bool waitCommand(PrinterJob* job, int ms, int* status) {
  int64_t until = nowMs() + ms;
  for (;;) {
    pid_t r = waitpid(job->pid, status, WNOHANG);
    if (r == job->pid) return true;
    if (r < 0 && errno != EINTR) return true;
    int left = int(until - nowMs());
    if (left <= 0) return false;
    if (job->outputFd >= 0) {
      pollfd p = {job->outputFd, POLLIN, 0};
      if (poll(&p, 1, left < 10 ? left : 10) > 0) drainOutput(job);
    } else {
      sleepMs(5);
    }
  }
}

// Ends the command's whole group: TERM, then KILL for what is left after a short wait.
// True once no process of it is left.
bool stopCommand(PrinterJob* job) {
  pid_t group = job->pid;
  int status;
  kill(-group, SIGTERM);
  bool reaped = waitCommand(job, 500, &status);
  for (int i = 0; i < 50 && reaped && !groupIsGone(group); i++) sleepMs(10);
  if (!reaped || !groupIsGone(group)) {
    kill(-group, SIGKILL);
    if (!reaped) reaped = waitCommand(job, 2000, &status);
    for (int i = 0; i < 200 && !groupIsGone(group); i++) sleepMs(10);
  }
  return reaped && groupIsGone(group);
}

int openCommand(PrinterJob* job, const char* command) {
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int fds[2] = {-1, -1};
  int outFds[2] = {-1, -1};
  // Its output comes back through a pipe read into a small ring: any amount of it costs
  // the same memory.
  if (devNull < 0 || pipe2(fds, O_CLOEXEC) != 0 || pipe2(outFds, O_CLOEXEC) != 0) {
    if (devNull >= 0) close(devNull);
    const int opened[] = {fds[0], fds[1], outFds[0], outFds[1]};
    for (int fd : opened)
      if (fd >= 0) close(fd);
    printerFail(job, "cannot start the command: no pipe");
    return -1;
  }
  int out = outFds[1];
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  prepareSpawn(&attr, &actions, fds[0], out, out, true);
  char arg0[] = "sh", arg1[] = "-c";
  char* argv[] = {arg0, arg1, const_cast<char*>(command), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[0]);
  close(devNull);
  close(out);
  if (rc != 0) {
    close(fds[1]);
    close(outFds[0]);
    char what[160];
    snprintf(what, sizeof what, "cannot start /bin/sh: %s", strerror(rc));
    printerFail(job, what);
    return -1;
  }
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  fcntl(outFds[0], F_SETFL, fcntl(outFds[0], F_GETFL) | O_NONBLOCK);
  job->fd = fds[1];
  job->pid = pid;
  job->outputFd = outFds[0];
  job->utf8 = true;
  gRunningGroup = pid;
  termAddRestorer(endGroupOnSignal);
  return 0;
}

// The last line the command wrote, for the report of its failure.
void lastOutputLine(const PrinterJob* job, char* line, size_t size) {
  char tail[kPrinterTailSize + 1];
  size_t n = 0;
  if (job->tailWrapped) {
    memcpy(tail, job->tail + job->tailAt, size_t(kPrinterTailSize - job->tailAt));
    n = size_t(kPrinterTailSize - job->tailAt);
  }
  memcpy(tail + n, job->tail, size_t(job->tailAt));
  n += size_t(job->tailAt);
  while (n > 0 && (tail[n - 1] == '\n' || tail[n - 1] == '\r' || tail[n - 1] == ' ')) n--;
  // The output may hold any bytes, NULs too.
  const char* nl = static_cast<const char*>(memrchr(tail, '\n', n));
  size_t start = nl ? size_t(nl - tail) + 1 : 0;
  size_t n2 = n - start;
  if (n2 >= size) n2 = size - 1;
  for (size_t i = 0; i < n2; i++) line[i] = tail[start + i] ? tail[start + i] : ' ';
  line[n2] = 0;
}

}  // namespace

void printerFlush(PrinterJob* job) {
  if (job->used > 0 && job->fd >= 0 && !job->failed) writeOut(job, job->buffer, job->used);
  job->used = 0;
}

void printerSetStallTimeout(int ms) { gStallTimeoutMs = ms > 0 ? ms : 1; }

uint8_t printerStatus(int port) {
  Target t = targetOf(port);
  switch (t.kind) {
    case TARGET_NONE: return PRINTER_TIMEOUT;
    case TARGET_PATH: return pathCanOpen(t.text) ? PRINTER_SELECTED | PRINTER_NOT_BUSY : PRINTER_IO_ERROR;
    case TARGET_COMMAND: return commandCanStart(t.text) ? PRINTER_SELECTED | PRINTER_NOT_BUSY : PRINTER_IO_ERROR;
  }
  return PRINTER_TIMEOUT;
}

int printerOpen(PrinterJob* job, int port) {
  printerJobStart(job, port);
  Target t = targetOf(port);
  if (t.kind == TARGET_NONE) {
    printerFail(job, "no printer");
    return -1;
  }
  ignorePipeSignal();
  if (t.kind == TARGET_COMMAND) {
    if (openCommand(job, t.text) == 0) return 0;
    restorePipeSignal();
    return -1;
  }
  // Appended, as a printer adds its pages; a new file is private like a restored one.
  // Non-blocking, so that neither a reader-less FIFO nor a busy device hangs the open.
  job->fd = open(t.text, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600);
  if (job->fd < 0) {
    char what[160];
    snprintf(what, sizeof what, "cannot open the printer file: %s", strerror(errno));
    printerFail(job, what);
    restorePipeSignal();
    return -1;
  }
  return 0;
}

int printerClose(PrinterJob* job) {
  printerFlush(job);
  if (job->fd >= 0) {
    if (close(job->fd) != 0 && job->pid == 0) {
      char what[160];
      snprintf(what, sizeof what, "writing failed: %s", strerror(errno));
      printerFail(job, what);
    }
  }
  job->fd = -1;
  if (job->pid > 0 && job->failed) {
    // It stopped taking the text: nothing it would still do is the job.
    stopCommand(job);
    job->pid = 0;
  }
  if (job->pid > 0) {
    int status = 0;
    if (!waitCommand(job, gStallTimeoutMs, &status)) {
      bool stopped = stopCommand(job);
      char what[160];
      snprintf(what, sizeof what, "the print command did not end within %d s; %s", gStallTimeoutMs / 1000,
               stopped ? "stopped" : "it could not be stopped");
      printerFail(job, what);
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      char said[200], what[256];
      drainOutput(job);
      lastOutputLine(job, said, sizeof said);
      if (WIFEXITED(status))
        snprintf(what, sizeof what, "print command failed (status %d)%s%s", WEXITSTATUS(status), said[0] ? ": " : "",
                 said);
      else snprintf(what, sizeof what, "print command ended by signal %d", WTERMSIG(status));
      printerFail(job, what);
    }
    job->pid = 0;
  }
  gRunningGroup = 0;
  termRemoveRestorer(endGroupOnSignal);
  if (job->outputFd >= 0) close(job->outputFd);
  job->outputFd = -1;
  restorePipeSignal();
  return job->failed ? -1 : 0;
}
