/*
 * Turns reports of how much is done into a status line with the time left. show() decides by the
 * clock whether a line is due; on a terminal lineWidth_ tells the next show() or clear() how much
 * to cover.
 */
#include "librarian/session/progress.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace vorquill::tool {
namespace {

// Progress waits this long before it shows anything, then redraws a
// terminal line at most this often, or writes a plain line this often.
constexpr Clock::Duration kQuietStart = std::chrono::seconds(1);
constexpr Clock::Duration kRedrawEvery = std::chrono::milliseconds(100);
constexpr Clock::Duration kPlainLineEvery = std::chrono::seconds(2);

std::string secondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 10 ? "%.1f s" : "%.0f s", seconds);
  return text;
}

}  // namespace

Progress::Progress(Io io, Clock& clock, std::string what, int total, std::string unit)
    : io_(io), clock_(clock), what_(std::move(what)), total_(total), unit_(std::move(unit)), start_(clock.now()) {}

void Progress::show(double done) {
  if (io_.quiet) return;
  const auto now = clock_.now();
  const auto elapsed = now - start_;
  if (elapsed < kQuietStart) return;
  if (shown_ && now - lastShown_ < (io_.errIsTerminal ? kRedrawEvery : kPlainLineEvery)) return;
  shown_ = true;
  lastShown_ = now;
  char counts[64];
  std::snprintf(counts, sizeof counts, "%d/%d ", static_cast<int>(done), total_);
  std::string line = std::string(kProgramName) + ": " + what_ + ": " + counts + unit_;
  // Assumes the rest goes at the pace so far: 2 of 8 done after 6 s gives 6 * 6 / 2 = 18 s left.
  // Requiring done > 0 avoids dividing by zero.
  if (done > 0 && done < total_) {
    const double seconds = std::chrono::duration<double>(elapsed).count() * (total_ - done) / done;
    line += ", " + secondsText(seconds) + " left";
  }
  if (!io_.errIsTerminal) {
    io_.err << line << "\n";
    return;
  }
  // Taken before padding: after a line of 40 characters, one of 36 gets 4 blanks over the old
  // tail, and 36 is kept.
  const std::size_t width = line.size();
  if (line.size() < lineWidth_) line += std::string(lineWidth_ - line.size(), ' ');
  lineWidth_ = width;
  io_.err << "\r" << line << std::flush;
}

// Width 0 means no line is drawn, so repeated calls write nothing.
void Progress::clear() {
  if (!io_.errIsTerminal || lineWidth_ == 0) return;
  io_.err << "\r" << std::string(lineWidth_, ' ') << "\r" << std::flush;
  lineWidth_ = 0;
}

}  // namespace vorquill::tool
