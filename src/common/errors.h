#pragma once

#include <stdexcept>
#include <string>

namespace vorquill {

// A run-time failure that ends the program through programErrorExit:
// a file that cannot be opened or read, a library too large, a cursor
// position out of range. The text is for diagnostics only; the screen shows
// the fixed message.
class ProgramError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A library file failed its presence check.
class MissingFileError : public std::runtime_error {
 public:
  explicit MissingFileError(const std::string& fileName)
      : std::runtime_error(fileName + " -- missing file."), fileName_(fileName) {}
  const std::string& fileName() const { return fileName_; }

 private:
  std::string fileName_;
};

// The library was refused at start-up (margin or consistency rule). The text
// is shown at the cursor as it stands.
class LibraryRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vorquill
