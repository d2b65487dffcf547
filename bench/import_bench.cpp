// Reading large files in `vorquill-library build` and `restore`: time
// linear in the file's size, memory a small multiple of it, whatever the
// bytes are.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "k1/sysex.h"
#include "librarian/commands/run_tool.h"
#include "librarian/import/sysex_input.h"

namespace vorquill::bench {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// 0: every byte an F0, each cutting the one before off. 1: one-program
// single dumps, every record taken. 2: the same, each with a wrong
// checksum. 3: the headers of single block dumps that never end.
Bytes flood(int kind, std::size_t size) {
  if (kind == 0) return Bytes(size, static_cast<char>(0xF0));
  Bytes record(87, 0x21);
  Bytes dump = sysex::oneSingleDump(record, 0, 1);
  if (kind == 2) dump[95] = static_cast<char>(dump[95] ^ 1);
  if (kind == 3) dump = sysex::blockDump(std::vector<Bytes>(32, record), 0, 0, 1).substr(0, sysex::kHeaderLength);
  Bytes bytes;
  bytes.reserve(size + dump.size());
  while (bytes.size() < size) bytes += dump;
  return bytes;
}

void BM_ReadFlood(benchmark::State& state) {
  const Bytes contents = flood(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)) * kMiB);
  for (auto _ : state) benchmark::DoNotOptimize(tool::readSysex(contents).singles.size());
}
BENCHMARK(BM_ReadFlood)
    ->Args({0, 16})
    ->Args({0, 64})
    ->Args({1, 64})
    ->Args({2, 16})
    ->Args({2, 64})
    ->Unit(benchmark::kMillisecond);

// A file of a flood, removed at the end.
class FloodFile {
 public:
  FloodFile(int kind, std::size_t size)
      : path_(std::filesystem::temp_directory_path() / ("vorquill-flood-" + std::to_string(::getpid()) + ".syx")) {
    const Bytes bytes = flood(kind, size);
    std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~FloodFile() { std::filesystem::remove(path_); }
  FloodFile(const FloodFile&) = delete;
  FloodFile& operator=(const FloodFile&) = delete;
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The whole of `restore` on the file, up to its refusal: nothing in these
// floods is sent.
std::size_t restoreRefusal(const std::string& path) {
  std::ostringstream out;
  std::ostringstream err;
  tool::runTool({"restore", path, "--midi", "sim", "--channel", "1"}, out, err);
  return err.str().size();
}

void BM_RestoreFlood(benchmark::State& state) {
  const FloodFile file(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)) * kMiB);
  for (auto _ : state) benchmark::DoNotOptimize(restoreRefusal(file.path()));
}
BENCHMARK(BM_RestoreFlood)->Args({0, 16})->Args({2, 16})->Args({3, 16})->Unit(benchmark::kMillisecond);

constexpr const char* kPeakOption = "--peak-memory-of";
constexpr const char* kRestorePeakOption = "--restore-peak-memory-of";

// Peak resident memory of a fresh process that makes a flood of `mebibytes`
// and reads it, in MiB.
double peakOfReading(int kind, int mebibytes) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      "'" + self + "' " + kPeakOption + " " + std::to_string(kind) + " " + std::to_string(mebibytes);
  FILE* pipe = ::popen(command.c_str(), "r");
  long kilobytes = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kilobytes) != 1) kilobytes = 0;
  if (pipe != nullptr) ::pclose(pipe);
  return static_cast<double>(kilobytes) / 1024.0;
}

void printPeak() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
}

int printPeakOfReading(int kind, int mebibytes) {
  const Bytes contents = flood(kind, static_cast<std::size_t>(mebibytes) * kMiB);
  benchmark::DoNotOptimize(tool::readSysex(contents).singles.size());
  printPeak();
  return 0;
}

// The file is written by the process that asks, so that only restore's own
// memory counts.
int printPeakOfRestore(const std::string& path) {
  benchmark::DoNotOptimize(restoreRefusal(path));
  printPeak();
  return 0;
}

// Peak resident memory of a fresh process that runs restore on a flood, in
// MiB.
double peakOfRestore(int kind, int mebibytes) {
  const FloodFile file(kind, static_cast<std::size_t>(mebibytes) * kMiB);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' " + kRestorePeakOption + " '" + file.path() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  long kilobytes = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kilobytes) != 1) kilobytes = 0;
  if (pipe != nullptr) ::pclose(pipe);
  return static_cast<double>(kilobytes) / 1024.0;
}

std::vector<Target> targets() {
  const double f0At64 = secondsPerIteration("BM_ReadFlood/0/64");
  const double wrongAt64 = secondsPerIteration("BM_ReadFlood/2/64");
  const double base = peakOfReading(0, 0);
  return {
      {"reading 64 MiB of 0xF0 bytes", f0At64, 2.0, "s"},
      {"the same, 64 MiB / 16 MiB", f0At64 / secondsPerIteration("BM_ReadFlood/0/16"), 5.0, "x"},
      {"reading 64 MiB of single dumps (692,000 records)", secondsPerIteration("BM_ReadFlood/1/64"), 4.0, "s"},
      {"reading 64 MiB of single dumps with wrong checksums", wrongAt64, 4.0, "s"},
      {"the same, 64 MiB / 16 MiB", wrongAt64 / secondsPerIteration("BM_ReadFlood/2/16"), 5.0, "x"},
      {"peak memory reading 64 MiB of 0xF0 bytes, per byte of the file", (peakOfReading(0, 64) - base) / 64, 2.0, "x"},
      {"peak memory reading 64 MiB of single dumps, per byte of the file", (peakOfReading(1, 64) - base) / 64, 4.0,
       "x"},
      {"restore of 16 MiB of 0xF0 bytes, up to its refusal", secondsPerIteration("BM_RestoreFlood/0/16"), 1.0, "s"},
      {"restore of 16 MiB of single dumps with wrong checksums", secondsPerIteration("BM_RestoreFlood/2/16"), 1.0, "s"},
      {"restore of 16 MiB of block dump headers that never end", secondsPerIteration("BM_RestoreFlood/3/16"), 1.0, "s"},
      {"peak memory of restore on 16 MiB of 0xF0 bytes", peakOfRestore(0, 16), 100.0, "MiB"},
      {"peak memory of restore on 16 MiB of block dump headers", peakOfRestore(3, 16), 100.0, "MiB"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) {
  using namespace vorquill::bench;
  if (argc == 4 && std::string(argv[1]) == kPeakOption)
    return printPeakOfReading(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::string(argv[1]) == kRestorePeakOption) return printPeakOfRestore(argv[2]);
  return runAndReport(argc, argv, targets);
}
