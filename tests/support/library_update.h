#pragma once

// A library folder with an update record, as a replacement cut off at some
// stage leaves it, for the tests of what the next command makes of it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/errors.h"
#include "host/library_files.h"
#include "librarian/content/sample_library.h"
#include "patch_library/library.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace vorquill::testing {

// What vorquill shows for a folder with an update record.
inline const char* const kRefusal = "Library update interrupted -- run vorquill-library check";

inline const std::vector<std::string> kJustTheLibrary = {"k1Index.dat", "k1Index.txt"};

// The two files of a library.
struct Pair {
  Bytes data;
  Bytes index;
  bool operator==(const Pair& other) const { return data == other.data && index == other.index; }
};

inline Pair pairIn(const TempDir& dir, const std::string& folder) {
  return {dir.read(folder + "/k1Index.dat"), dir.read(folder + "/k1Index.txt")};
}

inline Pair samplePair(int count) {
  const tool::LibraryImage image = tool::makeSampleLibrary(count);
  return {image.data, image.index};
}

// A library of 3 sample patches in "lib", and the 8 patches of the update
// that was cut off.
class CutOffUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(runLibraryTool({"sample", "-o", folder(), "--count", "3"}).status, 0);
    old = pairIn(dir, "lib");
    fresh = samplePair(8);
  }
  std::string folder() const { return dir.shownFile("lib"); }
  std::string in(const std::string& name) const { return dir.file("lib/" + name); }
  std::string shownIn(const std::string& name) const { return dir.shownFile("lib/" + name); }
  void record(const std::vector<std::pair<std::string, std::string>>& moves) {
    Bytes text = "vorquill-library update\n";
    for (const auto& [from, to] : moves) text += from + '\0' + to + '\0';
    dir.write("lib/.k1Index.update", text + "end\n");
  }
  std::string programRefusal() {
    const auto files = libraryFolderFiles(folder());
    try {
      loadLibrary(*files);
    } catch (const LibraryRefused& refused) {
      return refused.what();
    }
    return "loaded";
  }

  TempDir dir;
  Pair old;
  Pair fresh;
};

}  // namespace vorquill::testing
