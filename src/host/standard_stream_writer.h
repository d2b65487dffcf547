#pragma once

#include <cstddef>
#include <memory>
#include <string>

// What StandardStreams needs of the platform: the whole of a piece of
// text written to standard output or error. Each platform folder
// implements it; the buffering above it is the same everywhere.
namespace vorquill {

class StandardStreamWriter {
 public:
  virtual ~StandardStreamWriter() = default;

  // Writes all of `text`, in as many writes as it takes. On failure
  // returns false with `failure` the cause in the system's words, or ""
  // when the reader has gone (nobody is left to tell).
  virtual bool writeAll(const char* text, std::size_t count, std::string& failure) = 0;
};

enum class StandardStream { output, error };

std::unique_ptr<StandardStreamWriter> standardStreamWriter(StandardStream stream);

}  // namespace vorquill
