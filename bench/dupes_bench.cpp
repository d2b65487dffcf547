// `dupes` of a 32767-patch library in process: sounds held more than once
// found by their keys, and with --near K the pairs that differ in at most K
// parameters, on a library of sounds all their own (the sample's) and on
// one of 64 families of close relatives, where the near search has most to
// compare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "k1/patch_fields.h"
#include "librarian/commands/run_tool.h"

namespace vorquill::bench {
namespace {

constexpr int kPatches = 32767;
constexpr int kFamilies = 64;
constexpr int kRecordSize = 87;
constexpr int kChangesInAFamily = 3;  // values of a member changed from its family's first

const SampleLibraryDir& sampleLibrary() {
  static const SampleLibraryDir dir(kPatches);
  return dir;
}

// The sample library with each record the sound of one of the first 64,
// with three values of it changed at random; the names stay.
void makeFamilies(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "k1Index.dat";
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::mt19937 random(29);
  std::vector<const PatchField*> fields;
  for (const PatchField& field : patchFields(PatchKind::single)) {
    if (field.shown != Shown::name && field.condition == Condition::always) fields.push_back(&field);
  }
  for (int k = kFamilies; k < kPatches; ++k) {
    const auto at = static_cast<std::size_t>(k) * kRecordSize;
    std::string record = data.substr(static_cast<std::size_t>(k % kFamilies) * kRecordSize, kRecordSize);
    record.replace(0, kPatchNameLength, data, at, kPatchNameLength);
    for (int change = 0; change < kChangesInAFamily; ++change) {
      const PatchField& field = *fields[random() % fields.size()];
      const int instance = static_cast<int>(random() % static_cast<unsigned>(field.place.instances));
      const int span = field.maximum - field.minimum + 1;
      setRawValue(field, record, instance, field.minimum + static_cast<int>(random() % static_cast<unsigned>(span)));
    }
    data.replace(at, kRecordSize, record);
  }
  std::ofstream(file, std::ios::binary) << data;
}

const SampleLibraryDir& familyLibrary() {
  static const SampleLibraryDir dir(kPatches);
  static const bool made = (makeFamilies(dir.path()), true);
  (void)made;
  return dir;
}

void runDupes(benchmark::State& state, const SampleLibraryDir& dir) {
  std::vector<std::string> arguments = {"dupes", "--library", dir.path().string()};
  if (state.range(0) > 0) arguments.insert(arguments.end(), {"--near", std::to_string(state.range(0))});
  std::size_t lines = 0;
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (tool::runTool(arguments, out, err) != 0) state.SkipWithError(("dupes failed: " + err.str()).c_str());
    const std::string text = out.str();
    lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_DupesOfSample32767(benchmark::State& state) { runDupes(state, sampleLibrary()); }
BENCHMARK(BM_DupesOfSample32767)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_DupesOfFamilies32767(benchmark::State& state) { runDupes(state, familyLibrary()); }
BENCHMARK(BM_DupesOfFamilies32767)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

std::vector<Target> targets() {
  const double infinity = std::numeric_limits<double>::infinity();
  return {
      {"dupes of a 32767-patch library, in process", secondsPerIteration("BM_DupesOfSample32767/0"), 1.0, "s"},
      {"the same, --near 3", secondsPerIteration("BM_DupesOfSample32767/3"), 2.0, "s"},
      {"the same, --near 10", secondsPerIteration("BM_DupesOfSample32767/10"), infinity, "s"},
      {"dupes --near 3 of 64 families of 512 close sounds", secondsPerIteration("BM_DupesOfFamilies32767/3"), 5.0, "s"},
      {"the same, --near 10", secondsPerIteration("BM_DupesOfFamilies32767/10"), infinity, "s"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
