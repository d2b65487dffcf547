#pragma once

#include <cstddef>
#include <string>

#include "common/clock.h"
#include "librarian/base/command_io.h"

namespace vorquill::tool {

// What the K1 commands print on stderr for anything that takes more than a
// second (nothing with --quiet): on a terminal one line redrawn in place, otherwise a plain line
// every few seconds, each with done/total and the time left.
class Progress {
 public:
  Progress(Io io, Clock& clock, std::string what, int total, std::string unit);
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` may be a fraction: part of a block counts.
  void show(double done);
  // Takes a redrawn line away, so that the next message starts on a clean line.
  void clear();

 private:
  Io io_;
  Clock& clock_;
  std::string what_;
  int total_;
  std::string unit_;
  Clock::TimePoint start_;
  Clock::TimePoint lastShown_{};
  bool shown_ = false;
  std::size_t lineWidth_ = 0;  // of the line now on the terminal
};

}  // namespace vorquill::tool
