#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/bytes.h"

namespace vorquill::testing {

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  // create_directory reports an existing name as false, not as an error:
  // that is the atomic claim of a new one, as mkdtemp makes it, on every
  // platform.
  TempDir() {
    thread_local std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / ("vorquill-test-" + std::to_string(random() % 1000000000000ULL));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        // Private to its owner, as mkdtemp makes it.
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, error);
        path_ = std::move(candidate);
        return;
      }
      if (error) throw std::runtime_error("cannot make a folder in " + base.string() + ": " + error.message());
    }
    throw std::runtime_error("no free folder name in " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // With '/' between the names on every platform.
  std::string file(const std::string& name) const { return (path_ / name).generic_string(); }
  // As the tools' messages show it: with the system's own separator.
  std::string shownFile(const std::string& name) const {
    return std::filesystem::path(file(name)).make_preferred().string();
  }

  void write(const std::string& name, const Bytes& contents) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  Bytes read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vorquill::testing
