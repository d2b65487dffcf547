// vorquill-library, the real binary, on a pseudo-terminal with a K1 model at
// its far end that takes and sends bytes at the wire's rate: a backup of
// the internal memory and a bank written as one block, against the wire
// time of their bytes and the K1's answer delays, the CPU the backup uses
// while it waits for the K1, and find with a K1 that answers late; the bank
// read back after it is written, and what is there read and kept in the
// history before it (the bench's own state folder).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "bench_support.h"
#include "k1/memory_transfer.h"
#include "support/pty_k1.h"

extern char** environ;

namespace vorquill::bench {
namespace {

using namespace std::chrono_literals;

const std::string kTool = VORQUILL_LIBRARY_TOOL;
constexpr std::chrono::milliseconds kAnswerDelay{10};
constexpr double kByteSeconds = 320e-6;

// Three block dump requests (27 bytes) and the three blocks (8091 bytes).
constexpr double kBackupWire = (3 * 9 + 8091) * kByteSeconds;
constexpr double kBackupDelays = 3 * 0.010;
// A bank as one block dump, after the machine ID request (5 bytes) that
// makes sure a K1 answers on the channel given; each of the two answers is
// its delay and 7 bytes, and the K1 is given its time after the program
// change before the block.
constexpr double kBlockWire = (5 + 2825) * kByteSeconds;
constexpr double kBlockAnswers = 2 * (0.010 + 7 * kByteSeconds);
const double kSettle = std::chrono::duration<double>(kAfterProgramChange).count();
// A block dump request and the block it asks for.
constexpr double kReadWire = (9 + 2825) * kByteSeconds;

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;
  int status = -1;
};

// The tool with `arguments` to its end: wall time and the CPU it used.
Run runTool(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {kTool};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, kTool.c_str(), &actions, nullptr, argv.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

std::vector<Run> backups;
std::vector<Run> bankWrites;
std::vector<Run> finds;

testing::PtyK1::Options paced() { return testing::PtyK1::Options{K1Settings{}, kAnswerDelay, true}; }

void BM_BackupInternalMemory(benchmark::State& state) {
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("vorquill-bench-backup-" + std::to_string(::getpid()));
  for (auto _ : state) {
    testing::PtyK1 k1(paced());
    const Run run = runTool({"backup", "--force", "--channel", "1", "--midi", k1.slavePath(), "-o", out.string()});
    if (run.status != 0) state.SkipWithError("the backup failed");
    backups.push_back(run);
    state.SetIterationTime(run.seconds);
  }
  std::filesystem::remove_all(out);
}
BENCHMARK(BM_BackupInternalMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A bank to IA1 with `guards` (what is kept and read back), into `runs`.
void sendBank(benchmark::State& state, const std::vector<std::string>& guards, std::vector<Run>& runs) {
  const SampleLibraryDir library(64);
  for (auto _ : state) {
    testing::PtyK1 k1(paced());
    std::vector<std::string> arguments = {
        "send",      "1-32", "--to",   "IA1",         "--library", library.path().string(),
        "--channel", "1",    "--midi", k1.slavePath()};
    arguments.insert(arguments.end(), guards.begin(), guards.end());
    const Run run = runTool(arguments);
    if (run.status != 0) state.SkipWithError("the send failed");
    runs.push_back(run);
    state.SetIterationTime(run.seconds);
  }
}

std::vector<Run> verifiedWrites;
std::vector<Run> keptWrites;

// The write alone, then with its read-back, then as send goes by default:
// what is there read and kept in the history first too.
void BM_SendBankAsOneBlock(benchmark::State& state) { sendBank(state, {"--no-history", "--no-verify"}, bankWrites); }
BENCHMARK(BM_SendBankAsOneBlock)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_SendBankReadBack(benchmark::State& state) { sendBank(state, {"--no-history"}, verifiedWrites); }
BENCHMARK(BM_SendBankReadBack)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_SendBankKept(benchmark::State& state) { sendBank(state, {}, keptWrites); }
BENCHMARK(BM_SendBankKept)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The K1 on the last channel asked, answering 30 ms after its request.
void BM_FindALateK1(benchmark::State& state) {
  K1Settings settings;
  settings.channel = 16;
  for (auto _ : state) {
    testing::PtyK1 k1(testing::PtyK1::Options{settings, 30ms, true});
    const Run run = runTool({"find", "--midi", k1.slavePath()});
    if (run.status != 0) state.SkipWithError("find found no K1");
    finds.push_back(run);
    state.SetIterationTime(run.seconds);
  }
}
BENCHMARK(BM_FindALateK1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double longest(const std::vector<Run>& runs) {
  double seconds = 0;
  for (const Run& run : runs) seconds = std::max(seconds, run.seconds);
  return seconds;
}

double median(std::vector<Run> runs) {
  if (runs.empty()) return 0;
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2].seconds;
}

double mostCpu(const std::vector<Run>& runs) {
  double share = 0;
  for (const Run& run : runs) share = std::max(share, run.seconds > 0 ? run.cpuSeconds / run.seconds : 0);
  return share;
}

std::vector<Target> targets() {
  const double none = std::numeric_limits<double>::infinity();
  return {
      {"backup of the internal memory, longest of 3", longest(backups), none, "s"},
      {"(that - 3 answer delays) / wire time of its 8118 bytes (2.598 s)",
       (longest(backups) - kBackupDelays) / kBackupWire, 1.1, "x"},
      {"CPU of the backup's process / its wall time, most of 3", mostCpu(backups) * 100, 5.0, "%"},
      {"a bank sent as one block dump, longest of 5", longest(bankWrites), none, "s"},
      {"(that - the 2 answers, 24.5 ms, - 150 ms after the program change) / the wire time of the block and "
       "the machine ID request (0.906 s)",
       (longest(bankWrites) - kBlockAnswers - kSettle) / kBlockWire, 1.05, "x"},
      {"find, a K1 on channel 16 answering 30 ms late, longest of 5", longest(finds), 1.0, "s"},
      {"the bank read back after it, longest of 5", longest(verifiedWrites), none, "s"},
      {"(that - 150 ms - the 3 answer delays) / wire time of the write alone (0.906 s)",
       (longest(verifiedWrites) - kSettle - 3 * 0.010) / kBlockWire, 2.1, "x"},
      {"the bank kept in the history first too, as send goes, longest of 5", longest(keptWrites), none, "s"},
      {"what the history adds, medians of 5 / wire time of the read (2834 bytes, 0.907 s)",
       (median(keptWrites) - median(verifiedWrites)) / kReadWire, 1.0, "x"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) {
  // The history the sends keep goes to a folder of the bench's own.
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("vorquill-bench-state-" + std::to_string(::getpid()));
  ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  const int status = vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets);
  std::filesystem::remove_all(state);
  return status;
}
