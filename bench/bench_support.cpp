#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      results()[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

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
    const bool met = target.measured < target.limit;
    std::printf("%-60s %10.3f %-4s (target < %g) %s\n", target.what.c_str(), target.measured, target.unit.c_str(),
                target.limit, met ? "ok" : "MISSED");
    if (!met) status = 1;
  }
  return status;
}

}  // namespace vorquill::bench
