#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/bytes.h"
#include "common/errors.h"
#include "patch_library/file_system.h"

namespace vorquill::testing {

// Files held in memory. Tests can change a file while it is open, make opens
// or reads fail, and count the reads made.
class MemoryFileSystem final : public FileSystem {
 public:
  void setFile(const std::string& name, Bytes contents) { files_[name] = std::make_shared<Bytes>(std::move(contents)); }
  Bytes& contents(const std::string& name) { return *files_.at(name); }
  void removeFile(const std::string& name) { files_.erase(name); }
  // The presence check passes, the real open fails.
  void failOpenOf(const std::string& name) { failOpen_.insert(name); }
  // Every read of the file fails from now on.
  void failReadsOf(const std::string& name) { failRead_.insert(name); }

  bool isPresent(const std::string& name) override { return files_.count(name) > 0; }
  bool exists(const std::string& name) override { return files_.count(name) > 0; }
  std::unique_ptr<LibraryFile> open(const std::string& name) override {
    if (!files_.count(name) || failOpen_.count(name)) throw ProgramError("cannot open " + name);
    ++openFiles_;
    return std::make_unique<File>(*this, name, files_.at(name));
  }

  int openFiles() const { return openFiles_; }
  long readsOf(const std::string& name) const { return reads_.count(name) ? reads_.at(name) : 0; }
  long bytesReadFrom(const std::string& name) const { return bytes_.count(name) ? bytes_.at(name) : 0; }

 private:
  class File final : public LibraryFile {
   public:
    File(MemoryFileSystem& files, std::string name, std::shared_ptr<Bytes> contents)
        : files_(files), name_(std::move(name)), contents_(std::move(contents)) {}
    ~File() override { --files_.openFiles_; }
    std::int64_t length() override { return static_cast<std::int64_t>(contents_->size()); }
    std::size_t read(std::int64_t position, char* buffer, std::size_t count) override {
      if (files_.failRead_.count(name_)) throw ProgramError("read error on " + name_);
      ++files_.reads_[name_];
      if (position < 0 || static_cast<std::size_t>(position) >= contents_->size()) return 0;
      const std::size_t n = contents_->copy(buffer, count, static_cast<std::size_t>(position));
      files_.bytes_[name_] += static_cast<long>(n);
      return n;
    }

   private:
    MemoryFileSystem& files_;
    std::string name_;
    std::shared_ptr<Bytes> contents_;
  };

  std::map<std::string, std::shared_ptr<Bytes>> files_;
  std::set<std::string> failOpen_;
  std::set<std::string> failRead_;
  std::map<std::string, long> reads_;
  std::map<std::string, long> bytes_;
  int openFiles_ = 0;
};

}  // namespace vorquill::testing
