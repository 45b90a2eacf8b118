/*
 * Drives a private tmux server by running a tmux command line through the shell for each
 * operation. They all pass through run, which adds the socket's name, so the constructor sets that
 * name before it starts the session. The screen is captured afresh for each look, and the waits
 * repeat such captures until the text shows or their rounds run out.
 */
#include "tests/support/tmux_session.h"

#include <unistd.h>

#include "tests/support/shell.h"

TmuxSession::TmuxSession(int cols, int rows, const std::string& command, const std::string& name) {
  static int counter = 0;
  // The process id keeps parallel test programs apart, the counter the sessions within one.
  socket_ = name + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  ok_ =
      run("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + shellQuote(command)) == 0;
  // Asked while the server runs, since the destructor needs the path after it has killed it.
  if (ok_) socketPath_ = format("#{socket_path}");
}

TmuxSession::~TmuxSession() {
  run("kill-server");
  // The server leaves its socket file behind.
  if (!socketPath_.empty()) unlink(socketPath_.c_str());
}

// Outside any tmux of the user's, with no configuration.
int TmuxSession::run(const std::string& args, std::string* out) {
  return runShell("env -u TMUX tmux -L " + socket_ + " -f /dev/null " + args, out);
}

void TmuxSession::type(const std::string& text) { run("send-keys -l " + shellQuote(text)); }

void TmuxSession::keys(const std::string& names) { run("send-keys " + names); }

std::string TmuxSession::screen(bool escapes) { return capture(escapes ? " -e" : ""); }

std::string TmuxSession::capture(const std::string& flags) {
  std::string out;
  run("capture-pane -p" + flags, &out);
  return out;
}

std::string TmuxSession::line(int row, bool escapes) { return rowOf(screen(escapes), row); }

std::string TmuxSession::rowOf(const std::string& s, int row) {
  size_t at = 0;
  for (int i = 1; i < row && at != std::string::npos; i++) {
    at = s.find('\n', at);
    if (at != std::string::npos) at++;
  }
  if (at == std::string::npos) return "";
  // Without a further line break the count is still huge, and substr stops at the end: row 2 of
  // "a\nb" gives "b".
  return s.substr(at, s.find('\n', at) - at);
}

std::string TmuxSession::format(const std::string& f) {
  std::string out;
  run("display-message -p " + shellQuote(f), &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool TmuxSession::waitFor(const std::string& text, int tenths) {
  // Two rounds of 50 ms make a tenth: 100 tenths are 200 looks.
  for (int i = 0; i < tenths * 2; i++) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TmuxSession::waitForRow(int row, const std::string& prefix) {
  for (int i = 0; i < 200; i++) {
    // With its trailing spaces (-N), or a prefix that ends in one ("$ ") never matches.
    if (rowOf(capture(" -N"), row).rfind(prefix, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool haveTmux(void) { return runShell("command -v tmux") == 0; }
