// The real program on a pseudo-terminal: start-up with the largest library
// against a one-patch library, with the library read ahead and without, and
// the CPU it uses while it waits at each prompt.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "pty_program.h"

namespace vorquill::bench {
namespace {

const std::string kBinary = VORQUILL_BINARY;
// The same program, loading the library only where start-up needs it.
const std::string kWithoutReadAhead = VORQUILL_WITHOUT_READ_AHEAD_BINARY;
constexpr const char* kChannelPrompt = "ESC to quit:";

const SampleLibraryDir& library(int count) {
  static const SampleLibraryDir large(32767);
  static const SampleLibraryDir small(1);
  return count == 1 ? small : large;
}

// Start-up times by binary and library size.
std::map<std::pair<std::string, int>, std::vector<double>>& startUpTimes() {
  static std::map<std::pair<std::string, int>, std::vector<double>> times;
  return times;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double startUpSeconds(const std::string& binary, int count) {
  PtyProgram program(binary, library(count).path().string());
  const double seconds = program.waitFor(kChannelPrompt).count();
  program.type("\x1B");
  program.waitForExit();
  return seconds;
}

// From the start of the process to the channel prompt on the screen, the
// two libraries and the two binaries in turn so that all meet the same
// conditions of the machine; the ratios use medians, as a process start now
// and then takes far longer.
void BM_StartUpLargeThenSmall(benchmark::State& state) {
  for (auto _ : state) {
    double total = 0;
    for (const std::string& binary : {kBinary, kWithoutReadAhead}) {
      for (const int count : {32767, 1}) {
        const double seconds = startUpSeconds(binary, count);
        startUpTimes()[{binary, count}].push_back(seconds);
        total += seconds;
      }
    }
    state.SetIterationTime(total);
  }
}

double medianMs(const std::string& binary, int count) { return median(startUpTimes()[{binary, count}]) * 1e3; }
BENCHMARK(BM_StartUpLargeThenSmall)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// The share of one core used while nobody types, at each prompt.
struct IdleShares {
  double channel = 0, location = 0, patch = 0;
};

IdleShares measureIdle(std::chrono::seconds each) {
  PtyProgram program(kBinary, library(32767).path().string());
  const auto idle = [&] {
    const auto before = program.cpuTime();
    std::this_thread::sleep_for(each);
    return (program.cpuTime() - before).count() / std::chrono::duration<double>(each).count() * 100.0;
  };
  IdleShares shares;
  program.waitFor(kChannelPrompt);
  shares.channel = idle();
  program.type("\r");
  program.waitFor("(or ");
  shares.location = idle();
  program.type("\r");
  program.waitFor("namess");
  shares.patch = idle();
  program.type("\x1B");
  program.waitFor("ESC to quit)");
  program.type("\x1B");
  program.waitForExit();
  return shares;
}

std::vector<Target> targets() {
  const double infinity = std::numeric_limits<double>::infinity();
  const IdleShares idle = measureIdle(std::chrono::seconds(std::getenv("VORQUILL_BENCH_QUICK") ? 1 : 10));
  return {
      {"start-up to the channel prompt, 32767 patches (median)", medianMs(kBinary, 32767), infinity, "ms"},
      {"start-up to the channel prompt, 1 patch (median)", medianMs(kBinary, 1), infinity, "ms"},
      {"start-up to the channel prompt, 32767 patches / 1 patch (medians)",
       medianMs(kBinary, 32767) / medianMs(kBinary, 1), 1.3, "x"},
      {"the same without reading the library ahead, 32767 patches (median)", medianMs(kWithoutReadAhead, 32767),
       infinity, "ms"},
      {"the same without reading the library ahead, 1 patch (median)", medianMs(kWithoutReadAhead, 1), infinity, "ms"},
      {"the same without reading the library ahead, 32767 patches / 1 patch (medians)",
       medianMs(kWithoutReadAhead, 32767) / medianMs(kWithoutReadAhead, 1), infinity, "x"},
      {"CPU while idle 10 s at the channel prompt", idle.channel, 0.5, "%"},
      {"CPU while idle 10 s at the location prompt", idle.location, 0.5, "%"},
      {"CPU while idle 10 s at the patch prompt", idle.patch, 0.5, "%"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
