/*
 * Runs the registered benchmarks, keeps their mean times in a map by full name, and checks targets
 * against them. The reporter fills the map during the run and secondsPerIteration reads it, so
 * runAndReport calls the target function only after the run has ended. The sample library folders
 * are independent of this: each is written on construction and deleted with its object.
 */
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "librarian/content/sample_library.h"
#include "librarian/files/library_writer.h"

namespace vorquill::bench {
namespace {

std::map<std::string, double>& results() {
  static std::map<std::string, double> values;
  return values;
}

// Shows the usual table and keeps each benchmark's time per iteration.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregate rows such as means are skipped, and a run without iterations would divide by
      // zero.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      results()[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

SampleLibraryDir::SampleLibraryDir(int count) {
  static int made = 0;
  // The process number keeps concurrent benches apart, the counter keeps folders within one
  // process apart.
  path_ = std::filesystem::temp_directory_path() /
          ("vorquill-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
  const tool::LibraryImage image = tool::makeSampleLibrary(count);
  tool::writeLibrary(path_.string(), image.data, image.index, true);
}

SampleLibraryDir::~SampleLibraryDir() { std::filesystem::remove_all(path_); }

double secondsPerIteration(const std::string& name) {
  const auto found = results().find(name);
  return found == results().end() ? 0.0 : found->second;
}

int runAndReport(int argc, char** argv, std::vector<Target> (*targets)()) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  int status = 0;
  std::printf("\n");
  for (const Target& target : targets()) {
    const bool bounded = target.atLeast > -1e300;
    // A NaN, as 0/0 from two benchmarks that did not run, fails both comparisons and counts as
    // missed.
    const bool met = target.measured < target.limit && target.measured >= target.atLeast;
    char range[64];
    if (std::isinf(target.limit)) {
      std::snprintf(range, sizeof range, "none: for the record");
    } else if (bounded) {
      std::snprintf(range, sizeof range, "%g to %g", target.atLeast, target.limit);
    } else {
      std::snprintf(range, sizeof range, "< %g", target.limit);
    }
    std::printf("%-66s %10.4f %-4s (target %s) %s\n", target.what.c_str(), target.measured, target.unit.c_str(), range,
                met ? "ok" : "MISSED");
    if (!met) status = 1;
  }
  return status;
}

}  // namespace vorquill::bench
