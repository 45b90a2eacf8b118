/*
 * Starts the packaged program in a controlled environment and builds the inputs and expected texts
 * that its tests compare with. Both ways of running it, through pipes and on a pseudo-terminal,
 * take their environment from the same helper, so a test sees the same locale, time zone and path
 * in either. The archive builder goes through the header and cipher routines directly instead of
 * running the program, so it can also produce files with inconsistent fields.
 */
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
#include "tests/support/exit_status.h"

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // The cast keeps the low 8 bits of each draw; the standard fixes this generator's sequence, so a
  // seed gives the same bytes everywhere.
  for (auto& c : s) c = char(rng());
  return s;
}

std::string distProgram(void) { return std::string(VRN_DIST_DIR) + "/VRN.EXE"; }

namespace {

// The returned pointers lead into storage, which must outlive them and stay unchanged. It is
// filled completely first, because growing it could move the strings.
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

// The whole environment VRN runs with, the same on every machine.
std::vector<std::string> vrnEnvironment(const std::string& lang, bool oneThread = false) {
  std::vector<std::string> env{"LC_ALL=" + lang, "TZ=UTC", "PATH=/usr/bin:/bin", "TERM=xterm"};
  if (oneThread) env.push_back("VRN_ONE_THREAD=1");
  return env;
}

[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args, const std::string& lang,
                              bool oneThread = false) {
  std::vector<std::string> storage, env = vrnEnvironment(lang, oneThread);
  std::vector<char*> argv = argvOf(program, args, &storage), envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  // Reached only when execve fails; _exit skips the exit handlers and stdio buffers inherited from
  // the test process.
  _exit(127);
}

}  // namespace

RunResult runVrn(const std::vector<std::string>& args, const RunOptions& options) {
  // A program that ends before reading all its keys then makes write fail with EPIPE instead of
  // killing the test process.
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
    // A write end left open in the child would keep its own standard input from ever reaching end
    // of file.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.removeCwd && rmdir(options.cwd.c_str()) != 0) _exit(125);
    // Done after the dup2 calls, which would otherwise open these descriptors again.
    for (int fd : options.closed) close(fd);
    if (options.fileSizeLimit > 0) {
      struct rlimit rl = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    execProgram(program, args, options.lang, options.oneThread);
  }
  close(in[0]);
  // While the parent held this end, read below would never report end of output.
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
    // The 60 seconds count anew for each wait, so they limit silence, not the whole run.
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
    // Counted in rounds of at least 1 ms from the end of output; after the kill the loop goes on
    // until the child is reaped.
    if (waited == 20000) kill(pid, SIGKILL);
    usleep(1000);
  }
  r.status = exitStatusOf(ws, &r.signal);
  return r;
}

PtySession startOnPty(const std::vector<std::string>& args, const std::string& cwd, const std::string& lang,
                      const std::string& program, bool closeStdin) {
  std::vector<std::string> argv{program.empty() ? distProgram() : program};
  argv.insert(argv.end(), args.begin(), args.end());
  PtyOptions options;
  options.cwd = cwd;
  options.env = vrnEnvironment(lang);
  options.onlyEnv = true;
  options.closeStdin = closeStdin;
  return startOnPty(argv, options);
}

#include "archive/archive_format.h"
#include "archive/cipher.h"
#include "platform/version.h"

std::string craftArchive(const CraftedArchive& a) {
  int32_t length = a.dataLength == -1 ? int32_t(a.data.size()) : int32_t(a.dataLength);
  ArchiveHeader h;
  fillArchiveHeader(&h, "", a.dateStamp, a.timeStamp, a.attributes, length);
  // The name as given, even with bytes the tool would not store.
  uint8_t name[12] = {};
  memcpy(name, a.storedName.data(), a.storedName.size() < 12 ? a.storedName.size() : 12);
  scrambleName(name);
  memcpy(h.storedName, name, 12);
  // Rounded up to whole words with zero padding: 5 bytes take (5 + 3) / 4 = 2 words.
  std::vector<uint32_t> words((a.data.size() + 3) / 4, 0);
  if (!a.data.empty()) memcpy(words.data(), a.data.data(), a.data.size());
  uint32_t keyWords[6];
  deriveKeyWords(a.password.c_str(), keyWords);
  CipherState st;
  initCipher(&st, keyWords, a.salt);
  encryptWordsReference(&st, words.data(), int(words.size()));
  // Must follow the encryption, since the sums are taken from the cipher state.
  sealArchiveHeader(&h, st.plainSum, st.keySum, a.salt);
  uint8_t raw[44];
  encodeArchiveHeader(&h, raw);
  std::string out(reinterpret_cast<char*>(raw), 44);
  // Leaves out the padding: 5 data bytes give a file of 44 + 5 = 49 bytes.
  out.append(reinterpret_cast<char*>(words.data()), a.data.size());
  return out;
}

std::string bannerText(void) {
  return "\nVarkelon " VRN_VERSION_TEXT " - Varkelon Project - " VRN_RELEASE_DATE_TEXT "\n";
}

std::string progressText(const char* verb, int32_t length, int64_t start, int blocks) {
  // Only full blocks count: a length of 150000 gives 2, and the last 30000 bytes add no update.
  if (blocks < 0) blocks = length / 60000;
  std::string s;
  int shown = 0;  // the "0 %" before them
  for (int b = 1; b <= blocks; b++) {
    int figure = progressPercent(length, start + int64_t(b) * 60000);
    if (figure != shown) s += std::string("\r") + verb + ": " + std::to_string(figure) + " %";
    shown = figure;
  }
  return s;
}
