#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace vorquill {

// Standard output and standard error as streams that keep the first write
// that failed and its cause, so that a program can tell at its end that
// what it wrote is incomplete, as GNU tools do. A reader that has gone (a
// pipe closed by `head`) is no failure: nobody is left to tell. Each
// platform folder implements it.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Buffered; flushed by finish(), by flush() and when the buffer is full.
  std::ostream& out();
  // Written at once, as std::cerr is (but for the word begun, until it
  // ends): on a terminal with its lines broken to fit 80 columns.
  std::ostream& err();

  // Flushes both streams. When a write to standard output failed, says so
  // on standard error ("PROGRAM: standard output: No space left on
  // device"); when one to either failed, a `status` of 0 becomes 1.
  // Returns the status to exit with.
  int finish(const std::string& programName, int status);

 private:
  class Buffer;
  std::unique_ptr<Buffer> outBuffer_;
  std::unique_ptr<Buffer> errBuffer_;
  std::unique_ptr<std::ostream> out_;
  std::unique_ptr<std::ostream> err_;
};

}  // namespace vorquill
