#include "host/standard_streams.h"

#include <gtest/gtest.h>

#include <memory>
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
  streams.err() << "vorquill-library: " << "wrote " << 65 << " patches" << '\n';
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
