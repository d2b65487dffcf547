// `show --format json` of every patch of a 32767-patch library, against
// reading the library's files once: what the command costs above the
// reading it cannot avoid.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "bench_support.h"
#include "common/bytes.h"
#include "librarian/commands/run_tool.h"

namespace vorquill::bench {
namespace {

constexpr int kPatches = 32767;

const SampleLibraryDir& largeLibrary() {
  static const SampleLibraryDir dir(kPatches);
  return dir;
}

Bytes readWhole(const std::filesystem::path& path) {
  Bytes contents;
  std::vector<char> buffer(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY);
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    contents.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (fd >= 0) ::close(fd);
  return contents;
}

// Both files read once, start to end.
void BM_ReadLibrary32767(benchmark::State& state) {
  const auto& dir = largeLibrary();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const char* name : {"k1Index.dat", "k1Index.txt"}) total += readWhole(dir.path() / name).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadLibrary32767)->Unit(benchmark::kMillisecond);

// An ostream that only counts what it is given, so that the command's own
// cost is measured and not a terminal's or a disk's.
class CountingBuffer final : public std::streambuf {
 public:
  std::size_t count() const { return count_; }

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count_ += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++count_;
    return traits_type::not_eof(c);
  }

 private:
  std::size_t count_ = 0;
};

// `vorquill-library show 1-32767 --format json` in process: the library
// loaded, each patch's record found and read, its JSON written out.
void BM_ShowJsonOfLibrary32767(benchmark::State& state) {
  const auto& dir = largeLibrary();
  const std::vector<std::string> arguments = {
      "show", "1-" + std::to_string(kPatches), "--library", dir.path().string(), "--format", "json"};
  std::size_t written = 0;
  for (auto _ : state) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    std::ostringstream err;
    if (tool::runTool(arguments, out, err) != 0) state.SkipWithError(("show failed: " + err.str()).c_str());
    written = buffer.count();
  }
  state.counters["MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_ShowJsonOfLibrary32767)->Unit(benchmark::kMillisecond);

std::vector<Target> targets() {
  const double json = secondsPerIteration("BM_ShowJsonOfLibrary32767");
  return {
      {"show --format json of a 32767-patch library, in process", json, 1.0, "s"},
      {"the same / reading both files once", json / secondsPerIteration("BM_ReadLibrary32767"),
       std::numeric_limits<double>::infinity(), "x"},
  };
}

}  // namespace
}  // namespace vorquill::bench

int main(int argc, char** argv) { return vorquill::bench::runAndReport(argc, argv, vorquill::bench::targets); }
