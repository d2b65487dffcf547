// 10,000 keys at the patch prompt on a 32767-patch library: the cost of a
// key, and the index reads made against one positioned read per patch passed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "console/keys.h"
#include "flow/program.h"
#include "flow/prompt_loop.h"
#include "host/posix/posix_files.h"
#include "host/posix/steady_clock.h"
#include "support/scripted_backend.h"
#include "support/scripted_ports.h"

namespace vorquill::bench {
namespace {

constexpr int kPatches = 32767;
constexpr int kKeys = 10000;

// Counts the reads made through the files it opens.
class CountingFiles final : public FileSystem {
 public:
  explicit CountingFiles(const std::string& directory) : files_(directory) {}
  bool isPresent(const std::string& name) override { return files_.isPresent(name); }
  std::unique_ptr<LibraryFile> open(const std::string& name) override {
    // The map entry starts at zero on first use. References into a std::map survive later
    // insertions, so each open file can count straight into its entry, as long as this object
    // outlives the file.
    return std::make_unique<Counted>(files_.open(name), reads_[name]);
  }
  long reads(const std::string& name) { return reads_[name]; }

 private:
  class Counted final : public LibraryFile {
   public:
    Counted(std::unique_ptr<LibraryFile> file, long& reads) : file_(std::move(file)), reads_(reads) {}
    std::int64_t length() override { return file_->length(); }
    std::size_t read(std::int64_t position, char* buffer, std::size_t count) override {
      ++reads_;
      return file_->read(position, buffer, count);
    }

   private:
    std::unique_ptr<LibraryFile> file_;
    long& reads_;
  };

  PosixFileSystem files_;
  std::map<std::string, long> reads_;
};

// By expectedStep, every full round of these eight keys ends on patch 2733, also the first, which
// starts on patch 1.
const std::vector<Bytes> kCycle = {keyUp, keyUp, keyPgUp, keyTab, keyPgDn, keyDown, keyPgUp, keyUp};

// The sample library's sections are runs of equal length.
struct Sections {
  // Rounded up: 32778 / 12 gives 2731, so eleven full sections and a last one of 2726 patches.
  int length = (kPatches + 11) / 12;
  int start(int patch) const { return (patch - 1) / length * length + 1; }
};

// Where a key takes the current patch and how many index reads that takes:
// one per section field passed, one for the new line.
std::pair<int, long> expectedStep(int patch, const Bytes& key) {
  const Sections sections;
  int next = patch;
  long fields = 0;
  if (key == keyUp || key == keyTab) {
    next = std::min(patch + 1, kPatches);
  } else if (key == keyDown) {
    next = std::max(patch - 1, 1);
  } else if (key == keyPgUp) {
    // Walks to the first patch of the next section: from patch 3, end is 2731, next is 2732 and
    // 2729 fields are read. In the last section the walk runs to the last patch, finds no new
    // section and the patch stays.
    const int end = std::min(sections.start(patch) + sections.length - 1, kPatches);
    fields = (end < kPatches ? end + 1 : kPatches) - patch;
    next = end < kPatches ? end + 1 : patch;
  } else if (key == keyPgDn) {
    // The last patch of the section before, or 1 from the first section. Two such steps and one
    // patch forward reach the start of the previous section: 5464 goes to 5462, then 2731, and
    // lands on 2732 after 2733 fields.
    const auto back = [&](int from) { return sections.start(from) > 1 ? sections.start(from) - 1 : 1; };
    int walk = back(patch);
    if (walk > 1) walk = back(walk);
    fields = patch - walk;
    next = walk > 1 && walk < kPatches ? walk + 1 : walk;
  }
  // A key that leaves the patch where it is, such as Down on patch 1, shows no new line and so
  // adds no read for one.
  return {next, fields + (next != patch ? 1 : 0)};
}

long expectedReads = 0;
long actualReads = 0;

void BM_PatchPromptKeys(benchmark::State& state) {
  const SampleLibraryDir library(kPatches);
  const std::string dir = library.path().string();
  SteadyClock clock;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Bytes> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back(kCycle[static_cast<std::size_t>(i) % kCycle.size()]);
    testing::ScriptedBackend backend(keys);
    CountingFiles files(dir);
    testing::ManualClock portClock;
    testing::ScriptedPorts ports(portClock);
    Program program(backend, files, ports, clock);
    program.library = loadLibrary(files);
    program.patchState.shownPatchNo = 1;  // row 12 already shows patch 1
    program.patchState.currentLine = program.library.readIndexLine(1);
    // Taken after the load and the first line, so that only reads caused by the keys are counted.
    const long before = files.reads("k1Index.txt");
    state.ResumeTiming();
    // The prompt is left by the exception thrown when the scripted keys run out; that is the
    // normal end here.
    try {
      patchPrompt(program);
    } catch (const testing::KeysExhausted&) {
    }
    state.PauseTiming();
    actualReads = files.reads("k1Index.txt") - before;
    expectedReads = 0;
    int patch = 1;
    for (const Bytes& key : keys) {
      const auto [next, reads] = expectedStep(patch, key);
      patch = next;
      expectedReads += reads;
    }
    // The read counts can only be compared if the prompt and expectedStep went the same way.
    if (patch != program.selection.patchNo) state.SkipWithError("the keys ended on another patch than expected");
    // The benchmark loop stops the timer itself after the last pass, so it must be running again
    // here.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_PatchPromptKeys)->Unit(benchmark::kMillisecond)->Iterations(2);

std::vector<Target> targets() {
  // The library appends the fixed iteration count to the name, so this text must change along with
  // Iterations(2).
  const double seconds = secondsPerIteration("BM_PatchPromptKeys/iterations:2");
  const double infinity = std::numeric_limits<double>::infinity();
  // The last target demands equal counts: the keys should take 6,840,229 reads, and a single one
  // more gives about 1.00000015, above the limit, while one fewer falls below 1.
  return {
      {"cost of one key at the patch prompt (Up, PgUp, PgDn, TAB)", seconds / kKeys * 1e6, infinity, "us"},
      {"cost per index read made (section walks read one field a patch)",
       seconds / static_cast<double>(actualReads) * 1e6, infinity, "us"},
      {"index reads made / one per patch passed and per line shown",
       static_cast<double>(actualReads) / static_cast<double>(expectedReads), 1.0000001, "x", 1.0},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
