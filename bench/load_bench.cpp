// Loading a library of 32767 patches against reading both its files once,
// and the memory its name tables take.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "host/posix/posix_files.h"
#include "librarian/content/program_library.h"
#include "patch_library/library.h"

namespace vorquill::bench {
namespace {

// Built on the first call, which both benchmarks make before their timed loops, and shared so that
// they read the same files.
const SampleLibraryDir& largeLibrary() {
  static const SampleLibraryDir dir(32767);
  return dir;
}

Library load(const std::filesystem::path& dir) {
  PosixFileSystem files(dir.string());
  return loadLibrary(files);
}

void BM_LoadLibrary32767(benchmark::State& state) {
  const auto& dir = largeLibrary();
  for (auto _ : state) benchmark::DoNotOptimize(load(dir.path()).patchCount);
}
BENCHMARK(BM_LoadLibrary32767)->Unit(benchmark::kMillisecond);

// Both files read once, start to end, in large blocks.
void BM_ReadBothFiles32767(benchmark::State& state) {
  const auto& dir = largeLibrary();
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    long total = 0;
    for (const char* name : {"k1Index.dat", "k1Index.txt"}) {
      const int fd = ::open((dir.path() / name).c_str(), O_RDONLY);
      // read returns 0 at the end of the file and -1 on an error; either ends the loop.
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadBothFiles32767)->Unit(benchmark::kMillisecond);

constexpr const char* kPeakOption = "--peak-memory-of";

// Peak resident memory of a fresh process of this program that loads the
// library, in MB.
double peakMegabytesOfLoading(int count) {
  // Written by this process, so that making the library does not add to the child's peak. The
  // folder must last until pclose has waited for the child.
  const SampleLibraryDir dir(count);
  // Resolved here because popen goes through a shell, where /proc/self would mean another process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' " + kPeakOption + " '" + dir.path().string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  long kilobytes = 0;
  if (pipe == nullptr || std::fscanf(pipe, "%ld", &kilobytes) != 1) kilobytes = 0;
  if (pipe != nullptr) ::pclose(pipe);
  // Linux gives ru_maxrss in units of 1024 bytes, so 8192 becomes 8.0.
  return static_cast<double>(kilobytes) / 1024.0;
}

int printPeakOfLoading(const char* dir) {
  const Library library = load(dir);
  benchmark::DoNotOptimize(library.patchCount);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // The parent reads the first thing on standard output as a number, so nothing may be printed
  // before it.
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

std::vector<Target> targets() {
  const double large = peakMegabytesOfLoading(32767);
  // The one-patch load stands for what the process takes anyway; subtracting it leaves what grows
  // with the patches.
  const double empty = peakMegabytesOfLoading(1);
  return {
      {"load of 32767 patches / plain read of both files",
       secondsPerIteration("BM_LoadLibrary32767") / secondsPerIteration("BM_ReadBothFiles32767"), 5.0, "x"},
      {"peak memory of a 32767-patch load above a 1-patch load", large - empty, 4.0, "MB"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) {
  using namespace vorquill::bench;
  // Checked before the benchmarks start: a child that went on to runAndReport would run them all
  // and start children of its own.
  if (argc == 3 && std::string(argv[1]) == kPeakOption) return printPeakOfLoading(argv[2]);
  return runAndReport(argc, argv, targets);
}
