#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace vorquill::testing {

// Runs a command through a shell and returns what it printed.
inline std::string shellOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One program in a pane of its own tmux server: keys in, screen rows out.
// The pane stays after the program ends, showing its last screen.
class TmuxSession {
 public:
  // `command` runs in `directory` through sh, with a UTF-8 locale and the
  // simulated K1 as the MIDI link unless it names another: a device that
  // happens to be plugged in is never used.
  TmuxSession(const std::string& command, const std::string& directory, int columns = 80, int rows = 25)
      : socket_("vorquill-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++)) {
    config_.write("tmux.conf",
                  "set -g default-terminal screen\n"
                  "set -g status off\n"
                  "set -g remain-on-exit on\n"
                  "set -gw alternate-screen off\n"
                  "set -g escape-time 0\n");
    tmux("-f " + shellQuote(config_.file("tmux.conf")) + " new-session -d -s main -x " + std::to_string(columns) +
         " -y " + std::to_string(rows) + " -c " + shellQuote(directory) + " " +
         shellQuote("LANG=C.UTF-8 LC_ALL=C.UTF-8 VORQUILL_MIDI=sim exec " + command));
    socketPath_ = trimmed(tmux("display-message -p '#{socket_path}'"));
  }
  // The server leaves its socket behind when it is killed.
  ~TmuxSession() {
    kill();
    if (socketPath_.rfind('/', 0) == 0) ::unlink(socketPath_.c_str());
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys in tmux's names ("Enter", "Escape", "Up", "BSpace") or literal text.
  void sendKeys(const std::string& keys) { tmux("send-keys -t main " + keys); }
  void typeText(const std::string& text) { tmux("send-keys -t main -l " + shellQuote(text)); }

  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    std::istringstream lines(tmux("capture-pane -p -t main"));
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    return rows;
  }
  // Row r (1-based), or "" when the screen has fewer rows.
  std::string row(int r) {
    const auto rows = screen();
    return r >= 1 && r <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r - 1)] : std::string();
  }
  // Closes the pane's terminal, as closing a terminal window does.
  void kill() { tmux("kill-server"); }
  void resize(int columns, int rows) {
    tmux("resize-window -t main -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // Writes straight to the terminal, behind the program's back.
  void scribble(const std::string& bytes) {
    std::ofstream(trimmed(tmux("display-message -p -t main '#{pane_tty}'"))) << bytes;
  }
  std::string paneTitle() { return trimmed(tmux("display-message -p -t main '#{pane_title}'")); }
  // The pid of the pane's first process, and of the child it started.
  int panePid() { return std::stoi(tmux("display-message -p -t main '#{pane_pid}'")); }
  int childPid() {
    const std::string out = shellOutput("pgrep -P " + std::to_string(panePid()));
    return out.empty() ? 0 : std::stoi(out);
  }
  bool ended() { return tmux("display-message -p -t main '#{pane_dead}'").rfind("1", 0) == 0; }
  int exitStatus() { return std::stoi(tmux("display-message -p -t main '#{pane_dead_status}'")); }
  std::string cursor() { return trimmed(tmux("display-message -p -t main '#{cursor_y},#{cursor_x}'")); }

  // Polls until `done` holds or the time is up; returns whether it held.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  bool waitForText(int r, const std::string& text) {
    return waitFor([&] { return row(r).find(text) != std::string::npos; });
  }
  bool waitForEnd() {
    return waitFor([&] { return ended(); });
  }

  std::string dump() {
    std::string all;
    int r = 0;
    for (const auto& line : screen()) all += std::to_string(++r) + "|" + line + "\n";
    return all;
  }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }
  std::string tmux(const std::string& arguments) {
    return shellOutput("tmux -L " + socket_ + " " + arguments + " 2>&1");
  }

  TempDir config_;
  std::string socket_;
  std::string socketPath_;
};

}  // namespace vorquill::testing
