#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorquill::bench {

// A sample library of `count` patches in a folder of its own, removed at
// the end.
class SampleLibraryDir {
 public:
  explicit SampleLibraryDir(int count);
  ~SampleLibraryDir();
  SampleLibraryDir(const SampleLibraryDir&) = delete;
  SampleLibraryDir& operator=(const SampleLibraryDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A limit checked against the measurements of the same run.
struct Target {
  std::string what;
  double measured;
  double limit;  // measured must stay below it; infinity: a figure only
  std::string unit;
  double atLeast = -1e300;  // and not below this
};

// Runs the registered benchmarks, then prints every target as a line with
// its verdict. Returns 0 when all are met, 1 otherwise.
int runAndReport(int argc, char** argv, std::vector<Target> (*targets)());

// Mean real time of a benchmark of this run, in seconds per iteration.
double secondsPerIteration(const std::string& name);

}  // namespace vorquill::bench
