// One send on a simulated K1: the program's own cost, and with a silent K1
// the time from the dump's last byte out to "...K1 not responding". Then sends
// through a real device file, a pseudo-terminal with a K1 model at its far
// end: the CPU the sending thread uses while a silent K1 is awaited, and
// while an interface that has gone takes no byte.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "flow/program.h"
#include "flow/send_patch.h"
#include "host/midi_link.h"
#include "host/posix/posix_files.h"
#include "host/posix/steady_clock.h"
#include "k1/sysex.h"
#include "k1/transfer.h"
#include "link/mpu401_emulation.h"
#include "sim/simulated_k1.h"
#include "support/pty_k1.h"

namespace vorquill::bench {
namespace {

// The 101 bytes of one send at 320 microseconds a byte.
constexpr double kWireSeconds = 101 * 320e-6;

// Shows nothing; notes when row 13 first holds `text`.
class WatchingDisplay final : public ConsoleBackend {
 public:
  void show(const TextScreen& screen) override {
    if (!seen_ && screen.rowText(13).find(text_) != Bytes::npos) {
      seen_ = true;
      at_ = clock_.now();
    }
  }
  Bytes pollKey() override { return Bytes(); }
  void waitForKey() override {}
  void bell() override {}

  void watchFor(const Bytes& text) {
    text_ = text;
    seen_ = false;
  }
  Clock::TimePoint seenAt() const { return at_; }

 private:
  SteadyClock clock_;
  Bytes text_ = "\x01";
  bool seen_ = false;
  Clock::TimePoint at_{};
};

// Notes when the dump's last byte has gone out: the interface, having
// taken it, shows room again. The reply budget runs from there.
class TimedPorts final : public PortIo {
 public:
  TimedPorts(std::unique_ptr<PortIo> ports, Clock& clock) : ports_(std::move(ports)), clock_(clock) {}
  std::uint8_t readPort(std::uint16_t port) override {
    const std::uint8_t value = ports_->readPort(port);
    if (port == mpuStatusPort && dumpWritten_ && (value & mpuOutputBusy) == 0) {
      dumpWritten_ = false;
      dumpEnd_ = clock_.now();
    }
    return value;
  }
  void writePort(std::uint16_t port, std::uint8_t value) override {
    ports_->writePort(port, value);
    if (port == mpuDataPort && value == midi::kSysexEnd) dumpWritten_ = true;
  }
  void waitForInput(Clock::Duration limit, std::size_t expected) override { ports_->waitForInput(limit, expected); }
  void waitForOutput(Clock::Duration limit) override { ports_->waitForOutput(limit); }
  void reopenIfGone() override { ports_->reopenIfGone(); }
  Clock::TimePoint dumpEnd() const { return dumpEnd_; }

 private:
  std::unique_ptr<PortIo> ports_;
  Clock& clock_;
  bool dumpWritten_ = false;
  Clock::TimePoint dumpEnd_{};
};

struct Bench {
  explicit Bench(K1Settings settings, bool modelWire)
      : Bench(std::make_unique<Mpu401Emulation>(std::make_unique<SimulatedK1>(clock, settings, modelWire), clock)) {}
  // The program's own link to a device file.
  explicit Bench(const std::string& device) : Bench(openMidiLink(device, clock)) {}
  explicit Bench(std::unique_ptr<PortIo> link)
      : library(64),
        files(library.path().string()),
        ports(std::move(link), clock),
        program(display, files, ports, clock) {
    program.library = loadLibrary(files);
  }
  SampleLibraryDir library;
  SteadyClock clock;
  WatchingDisplay display;
  PosixFileSystem files;
  TimedPorts ports;
  Program program;
};

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One send, with the share of a core the sending thread used over it.
double sendWithCpuShare(Bench& bench, const Bytes& answer) {
  bench.program.console.locate(13, 1);
  bench.program.console.printText(Bytes(70, ' '));
  bench.display.watchFor(answer);
  const auto start = bench.clock.now();
  const double cpuStart = threadCpuSeconds();
  sendCurrentPatch(bench.program);
  const double cpu = threadCpuSeconds() - cpuStart;
  const std::chrono::duration<double> wall = bench.clock.now() - start;
  return cpu / wall.count() * 100;
}

double ownCostSeconds = 0;

// An instant K1: no wire time, only its answer delay, which is taken off.
void BM_SendInstantK1(benchmark::State& state) {
  Bench bench(K1Settings{}, false);
  bench.display.watchFor("...Sent to K1");
  std::vector<double> costs;
  for (auto _ : state) {
    const auto start = bench.clock.now();
    sendCurrentPatch(bench.program);
    const std::chrono::duration<double> spent = bench.clock.now() - start - kK1AnswerDelay;
    state.SetIterationTime(spent.count());
    costs.push_back(spent.count());
  }
  std::sort(costs.begin(), costs.end());
  ownCostSeconds = costs[costs.size() / 2];
  if (bench.display.seenAt() == Clock::TimePoint{}) state.SkipWithError("no send completed");
}
BENCHMARK(BM_SendInstantK1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

struct SilenceRange {
  double shortest = 1e9;
  double longest = 0;
};
SilenceRange silence;

void BM_SilentK1(benchmark::State& state) {
  K1Settings settings;
  settings.midiOutConnected = false;
  Bench bench(settings, true);
  for (auto _ : state) {
    bench.program.console.locate(13, 1);
    bench.program.console.printText(Bytes(70, ' '));  // the last answer is not seen again
    bench.display.watchFor("...K1 not responding");
    sendCurrentPatch(bench.program);
    const std::chrono::duration<double> waited = bench.display.seenAt() - bench.ports.dumpEnd();
    state.SetIterationTime(waited.count());
    silence.shortest = std::min(silence.shortest, waited.count());
    silence.longest = std::max(silence.longest, waited.count());
  }
}
BENCHMARK(BM_SilentK1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double silentPtyCpu = 0;  // the largest share of a core, %
SilenceRange silentPty;

void BM_SilentK1OnPty(benchmark::State& state) {
  K1Settings settings;
  settings.midiOutConnected = false;
  testing::PtyK1 k1(settings);
  Bench bench(k1.slavePath());
  for (auto _ : state) {
    const double cpu = sendWithCpuShare(bench, "...K1 not responding");
    const std::chrono::duration<double> waited = bench.display.seenAt() - bench.ports.dumpEnd();
    state.SetIterationTime(waited.count());
    silentPtyCpu = std::max(silentPtyCpu, cpu);
    silentPty.shortest = std::min(silentPty.shortest, waited.count());
    silentPty.longest = std::max(silentPty.longest, waited.count());
  }
  state.counters["cpu_percent"] = silentPtyCpu;
}
BENCHMARK(BM_SilentK1OnPty)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double goneDeviceCpu = 0;

// The far end hangs up: every send waits out the bound for a byte to go.
void BM_GoneDeviceOnPty(benchmark::State& state) {
  auto k1 = std::make_unique<testing::PtyK1>();
  Bench bench(k1->slavePath());
  k1.reset();
  for (auto _ : state) goneDeviceCpu = std::max(goneDeviceCpu, sendWithCpuShare(bench, "...MIDI interface"));
  if (bench.display.seenAt() == Clock::TimePoint{}) state.SkipWithError("the send was not reported");
  state.counters["cpu_percent"] = goneDeviceCpu;
}
BENCHMARK(BM_GoneDeviceOnPty)->Iterations(3)->Unit(benchmark::kMillisecond);

std::vector<Target> targets() {
  return {
      {"own cost of one send on an instant K1 (median)", ownCostSeconds * 1e3, 1.0, "ms"},
      {"own cost of one send / wire time of its 101 bytes (32.3 ms)", ownCostSeconds / kWireSeconds * 100, 3.0, "%"},
      {"silent K1: dump's last byte out to \"...K1 not responding\", shortest", silence.shortest, 0.989, "s", 0.934},
      {"silent K1: dump's last byte out to \"...K1 not responding\", longest", silence.longest, 0.989, "s", 0.934},
      {"silent K1 through a pty: CPU of the sending thread over a send, largest of 5", silentPtyCpu, 5.0,
       "% of a core"},
      {"silent K1 through a pty: dump's last byte out to the answer, shortest", silentPty.shortest, 0.989, "s", 0.934},
      {"silent K1 through a pty: dump's last byte out to the answer, longest", silentPty.longest, 0.989, "s", 0.934},
      {"interface gone: CPU of the sending thread over a send, largest of 3", goneDeviceCpu, 5.0, "% of a core"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
