// The Windows part of make bench, under wine: vorquill-library's backup of
// the internal memory, in process, through wine's winmm and the test MIDI
// driver, whose K1 sends at the wire's rate and answers 10 ms after a
// request. Against the wire time of its bytes, as the Linux bench measures
// it on a pseudo-terminal; and what the program takes between the end of a
// block and its next request, which the driver measures from the moment it
// handed over the buffer that ended the block.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "k1_driver/k1_driver.h"
#include "librarian/commands/run_tool.h"

namespace {

constexpr double kByteSeconds = 320e-6;
// Three block dump requests (27 bytes) and the three blocks (8091 bytes),
// and the K1's answer delay before each block.
constexpr double kBackupWire = (3 * 9 + 8091) * kByteSeconds;
constexpr double kBackupDelays = 3 * 0.010;
constexpr double kRatioLimit = 1.03;
constexpr int kRuns = 3;

vorquill::k1driver::AnswerGaps answerGaps() {
  vorquill::k1driver::AnswerGaps gaps;
  HMIDIOUT out = nullptr;
  if (midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return gaps;
  midiOutMessage(out, vorquill::k1driver::kAnswerGaps, reinterpret_cast<DWORD_PTR>(&gaps), 0);
  midiOutClose(out);
  return gaps;
}

}  // namespace

int main() {
  // The MIDI system starts with the first call of a process (about 0.1 s
  // under wine): the program's start, not the backup's.
  midiOutGetNumDevs();
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("vorquill-bench-backup-" + std::to_string(GetCurrentProcessId()));
  double longest = 0;
  double gapTotal = 0;
  double gapLongest = 0;
  unsigned long gaps = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Another K1 each time (the setting differs from the last), so that the
    // driver's figures are this run's.
    SetEnvironmentVariableA(vorquill::k1driver::kSettingsVariable, run % 2 == 0 ? "" : "nocard");
    std::ostringstream output;
    std::ostringstream errors;
    const auto start = std::chrono::steady_clock::now();
    const int status = vorquill::tool::runTool(
        {"backup", "--force", "--channel", "1", "--midi", "VQ-1 USB MIDI", "-o", out.u8string()}, output, errors);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      std::printf("the backup failed (status %d): %s\n", status, errors.str().c_str());
      return 1;
    }
    longest = std::max(longest, seconds);
    std::printf("  run %d: %.3f s\n", run + 1, seconds);
    const auto found = answerGaps();
    gaps += found.count;
    gapTotal += static_cast<double>(found.totalMicroseconds) * 1e-6;
    gapLongest = std::max(gapLongest, static_cast<double>(found.longestMicroseconds) * 1e-6);
  }
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
  const double ratio = (longest - kBackupDelays) / kBackupWire;
  const bool met = ratio < kRatioLimit;
  std::printf("backup of the internal memory through the test MIDI driver, longest of %d: %.3f s\n", kRuns, longest);
  std::printf("(that - 3 answer delays) / wire time of its 8118 bytes (2.598 s): %.3f x (limit %.2f x) %s\n", ratio,
              kRatioLimit, met ? "ok" : "MISSED");
  std::printf("the end of a block to the next request: %.1f ms on average, %.1f ms at most (%lu blocks)\n",
              gaps == 0 ? 0.0 : gapTotal / static_cast<double>(gaps) * 1e3, gapLongest * 1e3, gaps);
  return met ? 0 : 1;
}
