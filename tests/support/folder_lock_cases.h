#pragma once

#include <string>
#include <vector>

#include "host/durable_files.h"

namespace vorquill::testing {

// A folder lock held while another process asks for one: whether it must
// wait. Readers do not hold each other up; anything else waits.
struct FolderLockCase {
  FolderLock::Mode held;
  FolderLock::Mode other;
  bool waits;

  std::string what() const {
    const auto name = [](FolderLock::Mode mode) { return mode == FolderLock::Mode::write ? "write" : "read"; };
    return std::string(name(held)) + " held, " + name(other) + " asked";
  }
};

inline const std::vector<FolderLockCase>& folderLockCases() {
  using Mode = FolderLock::Mode;
  static const std::vector<FolderLockCase> cases = {
      {Mode::write, Mode::write, true},
      {Mode::write, Mode::read, true},
      {Mode::read, Mode::write, true},
      {Mode::read, Mode::read, false},
  };
  return cases;
}

}  // namespace vorquill::testing
