// A tmux server of the test's own (a private socket, so that other tmux users on the
// machine are never touched) with one shell in its only pane: keys in with send-keys,
// the screen back with capture-pane.
#pragma once
#include <chrono>
#include <string>
#include <thread>

class TmuxSession {
 public:
  // `command` runs in the pane; `name` starts the socket's name.
  TmuxSession(int cols, int rows, const std::string& command, const std::string& name);
  ~TmuxSession();  // the server killed, its socket file removed
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool ok() const { return ok_; }
  // tmux with these (shell-quoted) arguments; its status, its output in *out.
  int run(const std::string& args, std::string* out = nullptr);
  void type(const std::string& text);   // literally
  void keys(const std::string& names);  // key names: Enter, C-c, ...
  std::string screen(bool escapes = false);
  std::string line(int row, bool escapes = false);  // row 1 at the top
  std::string format(const std::string& f);         // display-message, without the line end

  // Polls every 50 ms until the screen holds text (tenths of a second at most).
  bool waitFor(const std::string& text, int tenths = 100);
  // Until row, its trailing spaces kept, starts with prefix (up to 10 s).
  bool waitForRow(int row, const std::string& prefix);

 private:
  std::string capture(const std::string& flags);  // capture-pane -p with these flags
  static std::string rowOf(const std::string& screen, int row);
  std::string socket_, socketPath_;
  bool ok_ = false;
};

// Polls until pred holds, every `poll`, for at most `limit`; pred once more at the end.
template <class Pred>
bool pollUntil(Pred pred, std::chrono::milliseconds limit, std::chrono::milliseconds poll) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(poll);
  }
  return pred();
}

// tmux is on the PATH.
bool haveTmux(void);
