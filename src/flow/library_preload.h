#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "patch_library/file_system.h"
#include "patch_library/library.h"

namespace vorquill {

// The library loaded by threads of their own while the terminal is set up.
// Start-up takes the outcome at the very points where it would have loaded
// the library itself, and helps with what is left of the name tables, so
// the screen, the messages and the fatal exits are those of a load made at
// that point.
class LibraryPreload {
 public:
  // Given each thread as it starts, to place it where it does not wait for
  // the processor of the thread that made it (which blocks only when the
  // load is needed).
  using ThreadPlacement = std::function<void(std::thread&)>;

  // Starts at once. The files are not used elsewhere until finish().
  explicit LibraryPreload(FileSystem& files, const ThreadPlacement& place = nullptr);
  ~LibraryPreload();
  LibraryPreload(const LibraryPreload&) = delete;
  LibraryPreload& operator=(const LibraryPreload&) = delete;

  // Waits until the files are open and checked; rethrows what openLibrary
  // threw.
  void waitUntilOpen();
  // The loaded library with its name tables; rethrows what building them
  // threw.
  Library finish();

 private:
  void open(FileSystem& files);
  // Takes work until none is left: first the tables, then their pieces.
  void work();
  bool opened() const { return stage_ != Stage::opening; }

  enum class Stage { opening, opened, failed };

  std::mutex mutex_;
  std::condition_variable changed_;
  Stage stage_ = Stage::opening;
  Library library_;
  std::exception_ptr openFailure_;
  std::optional<NameTableBuild> build_;
  int items_ = 0;  // the tables to make, then the pieces to fill
  std::atomic<int> nextItem_{0};
  int tablesMade_ = 0;
  bool tableFailed_ = false;
  int itemsDone_ = 0;
  int failedItem_ = -1;  // the first that failed, as a load in order meets it
  std::exception_ptr tablesFailure_;
  std::thread opener_;
  std::thread helper_;
};

}  // namespace vorquill
