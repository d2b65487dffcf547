#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vorquill {

// A run-time failure that ends the program through programErrorExit:
// a file that cannot be opened or read, a library too large, a cursor
// position out of range. The text is for diagnostics only; the screen shows
// the fixed message.
class ProgramError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A library file failed its presence check. The reason, when there is one,
// is for stderr.
class MissingFileError : public std::runtime_error {
 public:
  explicit MissingFileError(const std::string& fileName, std::string reason = "")
      : std::runtime_error(fileName + " -- missing file."), fileName_(fileName), reason_(std::move(reason)) {}
  const std::string& fileName() const { return fileName_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string fileName_;
  std::string reason_;
};

// The library was refused at start-up (margin or consistency rule, an
// unfinished update, a lock that cannot be taken). The text is shown at the
// cursor as it stands; the reason, when there is one, is for stderr, and so
// is the advice (lines that say what to do).
class LibraryRefused : public std::runtime_error {
 public:
  explicit LibraryRefused(const std::string& text, std::string reason = "", std::string advice = "")
      : std::runtime_error(text), reason_(std::move(reason)), advice_(std::move(advice)) {}
  const std::string& reason() const { return reason_; }
  const std::string& advice() const { return advice_; }

 private:
  std::string reason_;
  std::string advice_;
};

}  // namespace vorquill
