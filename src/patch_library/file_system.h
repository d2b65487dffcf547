#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/bytes.h"

namespace vorquill {

// A file opened read-only for reads at 0-based byte positions.
class LibraryFile {
 public:
  virtual ~LibraryFile() = default;

  // The file's length in bytes now. Throws ProgramError.
  virtual std::int64_t length() = 0;
  // Reads the `count` bytes at `position` into `buffer` and says how many it
  // got: fewer, or none, only where the file ends, which is no error.
  // Throws ProgramError on a read failure.
  virtual std::size_t read(std::int64_t position, char* buffer, std::size_t count) = 0;

  // The same as a byte string.
  Bytes readAt(std::int64_t position, std::size_t count) {
    Bytes bytes(count, '\0');
    bytes.resize(read(position, bytes.data(), count));
    return bytes;
  }
};

// Keeps the writers of a library's folder out while it lives.
class ReadLock {
 public:
  virtual ~ReadLock() = default;
};

// The files of the current directory, as far as the library needs them.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Keeps out whatever replaces the library's files until the lock is
  // dropped, so that the files opened meanwhile are the old pair or the new
  // one, never one of each; other readers are not held up. Null where
  // nothing can replace them (files in memory). Throws LibraryRefused,
  // saying why and what to do, when the folder cannot be locked.
  virtual std::unique_ptr<ReadLock> lockForReading() { return nullptr; }

  // Opens the file for reading and closes it again: true when both worked
  // and it is a regular file.
  virtual bool isPresent(const std::string& name) = 0;
  // Why isPresent said no ("permission denied", "a FIFO, not a regular
  // file"); "" when there is nothing more to say than that it is missing.
  virtual std::string missingReason(const std::string& /*name*/) { return ""; }
  // Whether anything at all has that name.
  virtual bool exists(const std::string& name) { return isPresent(name); }
  // Throws ProgramError when the file cannot be opened for reading.
  virtual std::unique_ptr<LibraryFile> open(const std::string& name) = 0;
};

}  // namespace vorquill
