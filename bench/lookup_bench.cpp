// The name lookups over a table of 32767 names, at their worst: texts that
// begin with a byte found in every name (a blank, "Grand") and match nowhere,
// so every candidate is compared; the exact lookup of the last name; and the
// record each patch sends, for the last patch (of a name of its own, and of
// one that all 32767 bear) and for all of them at once.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "common/upper_case.h"
#include "librarian/content/sample_library.h"
#include "patch_library/library.h"

namespace vorquill::bench {
namespace {

struct Tables {
  Tables() {
    const tool::LibraryImage image = tool::makeSampleLibrary(32767);
    indexNames = Bytes(11, '\0');
    const auto lineLength = image.index.find('\r') + 2;
    for (int k = 1; k <= 32767; ++k) {
      indexNames += image.index.substr((2 + k) * lineLength + 13, 10) + Bytes(1, '\0');
    }
    indexNamesUpper = upperCase(indexNames);
    lastName = Library::slotName(indexNames, 32767);
    sample.patchCount = 32767;
    sample.indexNames = indexNames;
    sample.dataNames = indexNames;  // the sample's records are in index order
    Bytes initSlots = Bytes(11, '\0');
    for (int k = 1; k <= 32767; ++k) initSlots += Bytes("INIT      ") + Bytes(1, '\0');
    allInit.patchCount = 32767;
    allInit.indexNames = initSlots;
    allInit.dataNames = initSlots;
  }
  Bytes indexNames;
  Bytes indexNamesUpper;
  Bytes lastName;
  Library sample;   // the name tables alone
  Library allInit;  // 32767 patches and records named INIT
};

const Tables& tables() {
  static const Tables value;
  return value;
}

void BM_SearchNamesNoMatch(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(searchNames(t.indexNamesUpper, " zqx", 0));
}
BENCHMARK(BM_SearchNamesNoMatch)->Unit(benchmark::kMicrosecond);

void BM_FindNameLast(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(findName(t.indexNames, t.lastName));
}
BENCHMARK(BM_FindNameLast)->Unit(benchmark::kMicrosecond);

void BM_FindNameMissing(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(findName(t.indexNames, "Grand 9999"));
}
BENCHMARK(BM_FindNameMissing)->Unit(benchmark::kMicrosecond);

void BM_RecordOfTheLastPatch(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(t.sample.recordOfPatch(32767));
}
BENCHMARK(BM_RecordOfTheLastPatch)->Unit(benchmark::kMicrosecond);

void BM_RecordOfTheLastPatchOfOneName(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(t.allInit.recordOfPatch(32767));
}
BENCHMARK(BM_RecordOfTheLastPatchOfOneName)->Unit(benchmark::kMicrosecond);

void BM_RecordsOfAllPatches(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(recordsOfPatches(t.sample, 1, 32767).back());
}
BENCHMARK(BM_RecordsOfAllPatches)->Unit(benchmark::kMillisecond);

std::vector<Target> targets() {
  return {
      {"searchNames, no match in 32767 names", secondsPerIteration("BM_SearchNamesNoMatch") * 1e3, 0.5, "ms"},
      {"findName, the last of 32767 names", secondsPerIteration("BM_FindNameLast") * 1e3, 0.5, "ms"},
      {"findName, a name not there", secondsPerIteration("BM_FindNameMissing") * 1e3, 0.5, "ms"},
      {"recordOfPatch, the last of 32767 patches", secondsPerIteration("BM_RecordOfTheLastPatch") * 1e3, 0.5, "ms"},
      {"the same, all 32767 of one name", secondsPerIteration("BM_RecordOfTheLastPatchOfOneName") * 1e3, 0.5, "ms"},
      {"recordsOfPatches, all 32767", secondsPerIteration("BM_RecordsOfAllPatches") * 1e3, 20, "ms"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
