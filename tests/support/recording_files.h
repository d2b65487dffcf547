#pragma once

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "host/durable_files.h"

namespace vorquill::testing {

// The system's files, with every step of a replacement written down in
// order, paths below `root` with '/' and a new file's unique letters as
// XXXXXX:
//   "lock lib", "write and flush lib/.k1Index.dat.vorquill-XXXXXX",
//   "place lib/.k1Index.dat.vorquill-XXXXXX -> lib/k1Index.dat" (never
//   over a file), "rename A -> B" (over one), "remove lib/NAME",
//   "flush folder lib", "unlock lib" ("lock lib to read" for a reader).
// Reads go to the system unrecorded.
//
// It can cut the run off as a kill would, after `steps` of them, or in the
// middle of the next when that one writes a file (half of it is written):
// from then on nothing more reaches the disk, nothing more is written down,
// and every step that would change the disk fails.
class RecordingFiles final : public DurableFiles {
 public:
  explicit RecordingFiles(const std::filesystem::path& root) : root_(std::filesystem::canonical(root)) {}

  void cutOffAfter(std::size_t steps, bool inTheMiddleOfTheNext = false) {
    cutAfter_ = steps;
    inTheMiddle_ = inTheMiddleOfTheNext;
  }
  const std::vector<std::string>& steps() const { return steps_; }
  bool cutOff() const { return cutOff_; }

  std::error_code writeNew(const std::string& pathPrefix, const Bytes& bytes, std::string& path) override {
    if (!goOn(true)) return gone(path);
    if (steps_.size() == cutAfter_) {
      DurableFiles::writeNew(pathPrefix, bytes.substr(0, bytes.size() / 2), path);
      steps_.push_back("write half of " + shown(pathPrefix + "XXXXXX"));
      cutOff_ = true;
      return std::make_error_code(std::errc::interrupted);
    }
    steps_.push_back("write and flush " + shown(pathPrefix + "XXXXXX"));
    return DurableFiles::writeNew(pathPrefix, bytes, path);
  }
  std::error_code putInPlace(const std::string& from, const std::string& to) override {
    if (!goOn(false)) return gone();
    steps_.push_back("place " + shown(from) + " -> " + shown(to));
    return DurableFiles::putInPlace(from, to);
  }
  std::error_code replace(const std::string& from, const std::string& to) override {
    if (!goOn(false)) return gone();
    steps_.push_back("rename " + shown(from) + " -> " + shown(to));
    return DurableFiles::replace(from, to);
  }
  std::error_code remove(const std::string& path) override {
    if (!goOn(false)) return gone();
    steps_.push_back("remove " + shown(path));
    return DurableFiles::remove(path);
  }
  std::error_code flushFolder(const std::string& folder) override {
    if (!goOn(false)) return gone();
    steps_.push_back("flush folder " + shown(folder));
    return DurableFiles::flushFolder(folder);
  }
  std::unique_ptr<Lock> lock(const std::string& folder, FolderLock::Mode mode) override {
    const std::string what = shown(folder) + (mode == FolderLock::Mode::read ? " to read" : "");
    if (goOn(false)) steps_.push_back("lock " + what);
    return std::make_unique<RecordedLock>(*this, "unlock " + what, DurableFiles::lock(folder, mode));
  }

 private:
  class RecordedLock final : public Lock {
   public:
    RecordedLock(RecordingFiles& files, std::string unlockStep, std::unique_ptr<Lock> held)
        : files_(files), unlockStep_(std::move(unlockStep)), held_(std::move(held)) {}
    ~RecordedLock() override {
      if (files_.goOn(false)) files_.steps_.push_back(unlockStep_);
    }

   private:
    RecordingFiles& files_;
    std::string unlockStep_;
    std::unique_ptr<Lock> held_;
  };

  // Whether the next step still happens; a write that is cut off in its
  // middle happens in part.
  bool goOn(bool writes) {
    if (cutOff_) return false;
    if (steps_.size() < cutAfter_ || (steps_.size() == cutAfter_ && inTheMiddle_ && writes)) return true;
    cutOff_ = true;
    return false;
  }
  static std::error_code gone() { return std::make_error_code(std::errc::interrupted); }
  static std::error_code gone(std::string& path) {
    path.clear();
    return gone();
  }
  std::string shown(const std::string& path) const {
    const std::string relative = std::filesystem::u8path(path).lexically_relative(root_).generic_u8string();
    static const std::regex unique("\\.vorquill-[A-Za-z0-9]{6}$");
    return std::regex_replace(relative, unique, ".vorquill-XXXXXX");
  }

  std::filesystem::path root_;
  std::vector<std::string> steps_;
  std::size_t cutAfter_ = static_cast<std::size_t>(-1);
  bool inTheMiddle_ = false;
  bool cutOff_ = false;
};

}  // namespace vorquill::testing
