#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace vorquill {

class StandardStreamWriter;

// Standard output and standard error as streams that keep the first write
// that failed and its cause, so that a program can tell at its end that
// what it wrote is incomplete, as GNU tools do. A reader that has gone (a
// pipe closed by `head`) is no failure: nobody is left to tell. Each
// platform folder implements it.
class StandardStreams {
 public:
  // The width of the terminal each stream goes to; nothing for one that
  // goes to a file or a pipe.
  struct Terminals {
    std::optional<std::size_t> out;
    std::optional<std::size_t> err;
  };

  StandardStreams();
  // The same over other writers than the process's own streams (a test's),
  // as if they went to these terminals.
  StandardStreams(std::unique_ptr<StandardStreamWriter> out, std::unique_ptr<StandardStreamWriter> err,
                  Terminals terminals = {});
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Buffered; flushed by finish(), by flush() and when the buffer is full.
  // What goes there is data (a listing, a sheet, JSON, a dump), as it is.
  std::ostream& out();
  // Standard output too, for the program's own words there (what it did):
  // on a terminal, each line is broken at a blank to fit it, 80 columns at
  // most. A line's end, or a flush, lets it go on to out().
  std::ostream& prose();
  // Written a line at a time, each line in one write however it was put
  // together, so that the messages of runs at once do not interleave in
  // pieces; flush() writes what there is of a line (progress redrawn in
  // place). On a terminal its lines are broken as prose()'s are.
  std::ostream& err();

  // Flushes both streams. When a write to standard output failed, says so
  // on standard error ("PROGRAM: standard output: No space left on
  // device"); when one to either failed, a `status` below
  // `writeErrorStatus` becomes it (1 by default: a program whose status 1
  // is an answer, such as "different", gives 2). Returns the status to exit
  // with.
  int finish(const std::string& programName, int status, int writeErrorStatus = 1);

 private:
  class Buffer;
  class ProseBuffer;
  std::unique_ptr<Buffer> outBuffer_;
  std::unique_ptr<Buffer> errBuffer_;
  std::unique_ptr<std::ostream> out_;
  std::unique_ptr<std::ostream> err_;
  std::unique_ptr<ProseBuffer> proseBuffer_;  // none when standard output is no terminal
  std::unique_ptr<std::ostream> prose_;
};

}  // namespace vorquill
