#include "host/standard_streams.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/standard_stream_writer.h"

namespace vorquill {
namespace {

// Keeps each write; fails every write from the `failFrom`-th on (0: none).
class RecordingWriter final : public StandardStreamWriter {
 public:
  RecordingWriter(std::vector<std::string>& writes, std::size_t failFrom = 0) : writes_(writes), failFrom_(failFrom) {}
  bool writeAll(const char* text, std::size_t count, std::string& failure) override {
    if (failFrom_ != 0 && writes_.size() + 1 >= failFrom_) {
      failure = "No space left on device";
      return false;
    }
    writes_.emplace_back(text, count);
    return true;
  }

 private:
  std::vector<std::string>& writes_;
  std::size_t failFrom_;
};

TEST(StandardStreams, EachMessageLineGoesToStandardErrorInOneWrite) {
  std::vector<std::string> out;
  std::vector<std::string> err;
  StandardStreams streams(std::make_unique<RecordingWriter>(out), std::make_unique<RecordingWriter>(err));
  streams.err() << "vorquill-library: "
                << "wrote " << 65 << " patches" << '\n';
  EXPECT_EQ(err, std::vector<std::string>{"vorquill-library: wrote 65 patches\n"});
  // Two lines put at once go at once; the start of a third waits for its end.
  streams.err() << "a: one\nb: two\nc: th";
  EXPECT_EQ(err.back(), "a: one\nb: two\n");
  streams.err() << "ree\n";
  EXPECT_EQ(err.back(), "c: three\n");
  // A line redrawn in place is written when flushed.
  streams.err() << "\rbackup: 34/96 records" << std::flush;
  EXPECT_EQ(err.back(), "\rbackup: 34/96 records");
  EXPECT_EQ(err.size(), 4u);
  EXPECT_EQ(streams.finish("vorquill-library", 0), 0);
  EXPECT_TRUE(out.empty());
}

// On a terminal, what the program says is broken at a blank to fit it (80
// columns at most); data on standard output never is, nor is anything that
// goes to a file or a pipe.
TEST(StandardStreams, OnATerminalTheProgramsWordsFitItAndDataGoesAsItIs) {
  const std::string said =
      "vorquill-library: history entry 12 keeps what IA1-IA8 held; 'vorquill-library undo 12' puts it back\n";
  const std::string broken =
      "vorquill-library: history entry 12 keeps what IA1-IA8 held; 'vorquill-library\nundo 12' puts it back\n";
  const std::string data = "{\"name\": \"Grand 1\", \"volume\": 100, " + std::string(80, 'x') + "}\n";
  const struct {
    const char* what;
    StandardStreams::Terminals terminals;
    std::string out;
    std::string err;
  } cases[] = {
      {"a file or a pipe", {}, said + data + said, said},
      {"terminals of 80 columns", {80, 80}, broken + data + broken, broken},
      {"wider ones", {200, 132}, broken + data + broken, broken},
      {"one of 50",
       {50, std::nullopt},
       "vorquill-library: history entry 12 keeps what\nIA1-IA8 held; 'vorquill-library undo 12' puts it\nback\n" +
           data +
           "vorquill-library: history entry 12 keeps what\nIA1-IA8 held; 'vorquill-library undo 12' puts it\nback\n",
       said},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    std::vector<std::string> err;
    {
      StandardStreams streams(std::make_unique<RecordingWriter>(out), std::make_unique<RecordingWriter>(err),
                              c.terminals);
      streams.prose() << said;
      streams.out() << data;
      streams.prose() << said;
      streams.err() << said;
      EXPECT_EQ(streams.finish("vorquill-library", 0), 0) << c.what;
    }
    std::string written;
    for (const std::string& write : out) written += write;
    EXPECT_EQ(written, c.out) << c.what;
    std::string errors;
    for (const std::string& write : err) errors += write;
    EXPECT_EQ(errors, c.err) << c.what;
  }
}

TEST(StandardStreams, AWriteErrorGivesTheStatusTheProgramNamesForIt) {
  const struct {
    int status;            // what the program ends with
    int writeErrorStatus;  // what it gives a write error
    int expected;
  } cases[] = {
      {0, 1, 1},
      {1, 1, 1},
      // diff: the same sound, or different ones, whose lines were lost.
      {0, 2, 2},
      {1, 2, 2},
      {2, 2, 2},
      {130, 2, 130},  // interrupted stays interrupted
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    std::vector<std::string> err;
    StandardStreams streams(std::make_unique<RecordingWriter>(out, 1), std::make_unique<RecordingWriter>(err));
    streams.out() << "name: 'Fretless 1' -> 'Fretless  '\n";
    EXPECT_EQ(streams.finish("vorquill-library", c.status, c.writeErrorStatus), c.expected)
        << c.status << " " << c.writeErrorStatus;
    EXPECT_EQ(err, std::vector<std::string>{"vorquill-library: standard output: No space left on device\n"});
  }
}

}  // namespace
}  // namespace vorquill
