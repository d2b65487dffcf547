// The real program on a pseudo-terminal: start-up with the largest library
// against a one-patch library, and the CPU it uses while it waits at each
// prompt.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "pty_program.h"

namespace vorquill::bench {
namespace {

const std::string kBinary = VORQUILL_BINARY;
constexpr const char* kChannelPrompt = "ESC to quit:";

const SampleLibraryDir& library(int count) {
  static const SampleLibraryDir large(32767);
  static const SampleLibraryDir small(1);
  return count == 1 ? small : large;
}

std::map<int, std::vector<double>>& startUpTimes() {
  static std::map<int, std::vector<double>> times;
  return times;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double startUpSeconds(int count) {
  PtyProgram program(kBinary, library(count).path().string());
  const double seconds = program.waitFor(kChannelPrompt).count();
  program.type("\x1B");
  program.waitForExit();
  return seconds;
}

// From the start of the process to the channel prompt on the screen, the
// two libraries in turn so that both meet the same conditions of the
// machine; the ratio uses medians, as a process start now and then takes
// far longer.
void BM_StartUpLargeThenSmall(benchmark::State& state) {
  for (auto _ : state) {
    const double large = startUpSeconds(32767);
    const double small = startUpSeconds(1);
    startUpTimes()[32767].push_back(large);
    startUpTimes()[1].push_back(small);
    state.SetIterationTime(large + small);
  }
}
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
      {"start-up to the channel prompt, 32767 patches (median)", median(startUpTimes()[32767]) * 1e3, infinity, "ms"},
      {"start-up to the channel prompt, 1 patch (median)", median(startUpTimes()[1]) * 1e3, infinity, "ms"},
      {"start-up to the channel prompt, 32767 patches / 1 patch (medians)",
       median(startUpTimes()[32767]) / median(startUpTimes()[1]), 1.15, "x"},
      {"CPU while idle 10 s at the channel prompt", idle.channel, 0.5, "%"},
      {"CPU while idle 10 s at the location prompt", idle.location, 0.5, "%"},
      {"CPU while idle 10 s at the patch prompt", idle.patch, 0.5, "%"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
