// The real program on a pseudo-terminal: start-up with the largest library
// against a one-patch library, and the CPU it uses while it waits at each
// prompt.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

// From the start of the process to the channel prompt on the screen. The
// ratio uses medians: a process start now and then takes far longer.
void startUp(benchmark::State& state, int count) {
  const SampleLibraryDir& dir = library(count);
  for (auto _ : state) {
    PtyProgram program(kBinary, dir.path().string());
    const double seconds = program.waitFor(kChannelPrompt).count();
    state.SetIterationTime(seconds);
    startUpTimes()[count].push_back(seconds);
    program.type("\x1B");
    program.waitForExit();
  }
}
void BM_StartUpLarge(benchmark::State& state) { startUp(state, 32767); }
void BM_StartUpSmall(benchmark::State& state) { startUp(state, 1); }
BENCHMARK(BM_StartUpLarge)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpSmall)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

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
  const IdleShares idle = measureIdle(std::chrono::seconds(std::getenv("VORQUILL_BENCH_QUICK") ? 1 : 10));
  return {
      {"start-up to the channel prompt, 32767 patches / 1 patch (medians)",
       median(startUpTimes()[32767]) / median(startUpTimes()[1]), 1.3, "x"},
      {"CPU while idle 10 s at the channel prompt", idle.channel, 0.5, "%"},
      {"CPU while idle 10 s at the location prompt", idle.location, 0.5, "%"},
      {"CPU while idle 10 s at the patch prompt", idle.patch, 0.5, "%"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
