#include "vrn_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "archive/data_pass.h"

ScratchDir::ScratchDir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/vrntestXXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) abort();
  path = buf.data();
}

ScratchDir::~ScratchDir() {
  std::string cmd = "chmod -R u+w '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
  if (system(cmd.c_str()) != 0) {
  }
}

void writeFile(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) abort();
    done += size_t(n);
  }
  close(fd);
}

std::string readFile(const std::string& path) {
  std::string s;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return s;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
  close(fd);
  return s;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

std::string distProgram(void) { return std::string(VRN_DIST_DIR) + "/VRN.EXE"; }

namespace {

std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args,
                          std::vector<std::string>* storage) {
  storage->clear();
  storage->push_back(program);
  for (const auto& a : args) storage->push_back(a);
  std::vector<char*> argv;
  for (auto& s : *storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& lang, bool oneThread = false) {
  std::vector<std::string> storage;
  std::vector<char*> argv = argvOf(program, args, &storage);
  std::string lc = "LC_ALL=" + lang;
  char* envp[] = {lc.data(), const_cast<char*>("TZ=UTC"), const_cast<char*>("PATH=/usr/bin:/bin"),
                  const_cast<char*>("TERM=xterm"), oneThread ? const_cast<char*>("VRN_ONE_THREAD=1") : nullptr,
                  nullptr};
  execve(program.c_str(), argv.data(), envp);
  _exit(127);
}

int statusOf(int wstatus, int* signal) {
  if (WIFSIGNALED(wstatus)) {
    if (signal) *signal = WTERMSIG(wstatus);
    return -1;
  }
  return WEXITSTATUS(wstatus);
}

}  // namespace

RunResult runVrn(const std::vector<std::string>& args, const RunOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) abort();
  std::string program = options.program.empty() ? distProgram() : options.program;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDERR_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.removeCwd && rmdir(options.cwd.c_str()) != 0) _exit(125);
    for (int fd : options.closed) close(fd);
    if (options.fileSizeLimit > 0) {
      struct rlimit rl = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    execProgram(program, args, options.lang, options.oneThread);
  }
  close(in[0]);
  close(out[1]);
  size_t done = 0;
  while (done < options.input.size()) {
    ssize_t n = write(in[1], options.input.data() + done, options.input.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  close(in[1]);
  RunResult r;
  char buf[4096];
  for (;;) {
    struct pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, size_t(n));
  }
  close(out[0]);
  int ws = 0;
  // With its output closed a run gives no end of output to wait for.
  for (int waited = 0; waitpid(pid, &ws, WNOHANG) != pid; waited++) {
    if (waited == 20000) kill(pid, SIGKILL);
    usleep(1000);
  }
  r.status = statusOf(ws, &r.signal);
  return r;
}

PtySession startOnPty(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& lang, const std::string& program, bool closeStdin) {
  PtySession s;
  struct winsize ws = {25, 80, 0, 0};
  s.pid = forkpty(&s.master, nullptr, nullptr, &ws);
  if (s.pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (closeStdin) close(STDIN_FILENO);
    execProgram(program.empty() ? distProgram() : program, args, lang);
  }
  return s;
}

namespace {

// One read with a timeout: false when nothing more will come.
bool readSome(PtySession* s, int timeoutMs) {
  struct pollfd p = {s->master, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buf[4096];
  ssize_t n = read(s->master, buf, sizeof buf);
  if (n <= 0) return false;
  s->out.append(buf, size_t(n));
  return true;
}

}  // namespace

bool expectText(PtySession* s, const std::string& text, size_t from, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (s->out.find(text, from) != std::string::npos) return true;
    readSome(s, 50);
  }
  return s->out.find(text, from) != std::string::npos;
}

void sendKeys(PtySession* s, const std::string& bytes) {
  if (write(s->master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) abort();
}

int finishPty(PtySession* s, int* signal) {
  int ws = 0;
  for (int waited = 0; waited < 20000; waited += 10) {
    if (waitpid(s->pid, &ws, WNOHANG) == s->pid) {
      while (readSome(s, 10)) {
      }
      return statusOf(ws, signal);
    }
    // Once the program has closed its side, reads end at once: wait here instead.
    if (!readSome(s, 10)) usleep(10000);
  }
  kill(s->pid, SIGKILL);
  waitpid(s->pid, &ws, 0);
  return -2;
}

#include "archive/archive_format.h"
#include "archive/cipher.h"
#include "console/version.h"

std::string craftArchive(const CraftedArchive& a) {
  int32_t length = a.dataLength == -1 ? int32_t(a.data.size()) : int32_t(a.dataLength);
  ArchiveHeader h;
  fillArchiveHeader(&h, "", a.dateStamp, a.timeStamp, a.attributes, length);
  // The name as given, even with bytes the tool would not store.
  uint8_t name[12] = {};
  memcpy(name, a.storedName.data(), a.storedName.size() < 12 ? a.storedName.size() : 12);
  scrambleName(name);
  memcpy(h.storedName, name, 12);
  std::vector<uint32_t> words((a.data.size() + 3) / 4, 0);
  if (!a.data.empty()) memcpy(words.data(), a.data.data(), a.data.size());
  uint32_t keyWords[6];
  deriveKeyWords(a.password.c_str(), keyWords);
  CipherState st;
  initCipher(&st, keyWords, a.salt);
  encryptWordsReference(&st, words.data(), int(words.size()));
  sealArchiveHeader(&h, st.plainSum, st.keySum, a.salt);
  uint8_t raw[44];
  encodeArchiveHeader(&h, raw);
  std::string out(reinterpret_cast<char*>(raw), 44);
  out.append(reinterpret_cast<char*>(words.data()), a.data.size());
  return out;
}

std::string bannerText(void) { return "\nVarkelon " VRN_VERSION_TEXT " - Varkelon Project - 15.02.1999\n"; }

std::string progressText(const char* verb, int32_t length, int64_t start, int blocks) {
  if (blocks < 0) blocks = length / 60000;
  std::string s;
  for (int b = 1; b <= blocks; b++)
    s += std::string("\r") + verb + ": " + std::to_string(progressPercent(length, start + int64_t(b) * 60000)) + " %";
  return s;
}
