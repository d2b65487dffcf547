#include "library_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "library/library.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace fs = std::filesystem;
using namespace libraryFormat;

namespace {

constexpr std::size_t kMaxLineText = maxLineLength - 2;  // CR LF follow

Bytes fitted(Bytes text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string systemError(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Writes `bytes` to a new temporary file beside `target`; returns its path.
fs::path writeTemporary(const fs::path& target, const Bytes& bytes) {
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw ToolError(systemError("cannot create a file in", folder));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string message = systemError("cannot write", pattern);
      ::close(fd);
      ::unlink(pattern.c_str());
      throw ToolError(message);
    }
    done += static_cast<std::size_t>(n);
  }
  // Library files are plain readable data, not private temporaries.
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string message = systemError("cannot write", pattern);
    ::unlink(pattern.c_str());
    throw ToolError(message);
  }
  return pattern;
}

void refuseExisting(const fs::path& path, const std::string& what) {
  if (fs::exists(fs::symlink_status(path))) {
    throw ToolError(path.string() + " already exists; nothing was written (--force replaces " + what + ")");
  }
}

// Gives the written temporary file its final name unless that name is taken,
// even by a file that appeared after the check. Where the file system has
// no hard links, a rename after a last check has to do.
bool putInPlace(const fs::path& temporary, const fs::path& target) {
  if (::link(temporary.c_str(), target.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return true;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return false;
  if (fs::exists(fs::symlink_status(target))) {
    errno = EEXIST;
    return false;
  }
  return std::rename(temporary.c_str(), target.c_str()) == 0;
}

// Holds back the signals that end a run from the keyboard or the system
// while files are put in place, so that an interruption leaves either the
// old files or the new ones; they arrive when the guard ends.
class SignalHold {
 public:
  SignalHold() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace

Bytes formatPatchLine(const IndexEntry& entry) {
  Bytes number = std::to_string(entry.number);
  number = number.size() < 5 ? Bytes(5 - number.size(), ' ') + number : number.substr(0, 5);
  Bytes line = number + " " + fitted(entry.section, sectionLength) + " " + fitted(entry.name, nameLength);
  const Bytes freeText = entry.freeText.empty() ? Bytes() : " " + entry.freeText;
  line += freeText.substr(0, kMaxLineText - std::min(kMaxLineText, line.size()));
  return line;
}

Bytes indexFileContents(const std::vector<Bytes>& lineTexts) {
  std::size_t width = 0;
  for (const Bytes& text : lineTexts) width = std::max(width, text.size());
  if (width > kMaxLineText) {
    throw ToolError("an index line of " + std::to_string(width) + " characters is longer than " +
                    std::to_string(kMaxLineText));
  }
  Bytes contents;
  contents.reserve(lineTexts.size() * (width + 2));
  for (const Bytes& text : lineTexts) contents += fitted(text, width) + "\r\n";
  return contents;
}

void refuseExistingLibrary(const std::string& directory) {
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  for (const fs::path& path : {dir / dataFileName, dir / indexFileName}) refuseExisting(path, "the library");
}

void writeLibrary(const std::string& directory, const Bytes& data, const Bytes& index, bool force) {
  const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw ToolError("cannot make the folder " + dir.string() + ": " + error.message());
  const fs::path dataPath = dir / dataFileName;
  const fs::path indexPath = dir / indexFileName;
  if (!force) refuseExistingLibrary(directory);
  const SignalHold hold;
  const fs::path dataTemporary = writeTemporary(dataPath, data);
  fs::path indexTemporary;
  try {
    indexTemporary = writeTemporary(indexPath, index);
  } catch (...) {
    ::unlink(dataTemporary.c_str());
    throw;
  }
  const auto fail = [&](const std::string& message) {
    ::unlink(dataTemporary.c_str());
    ::unlink(indexTemporary.c_str());
    throw ToolError(message);
  };
  if (!force) {
    // link, unlike rename, never replaces a file that appeared meanwhile.
    if (!putInPlace(dataTemporary, dataPath)) fail(systemError("cannot put the library into", dir));
    if (!putInPlace(indexTemporary, indexPath)) {
      const std::string message = systemError("cannot put the library into", dir);
      ::unlink(dataPath.c_str());
      fail(message);
    }
    return;
  }
  // The old data file stays reachable under a second name until the index
  // is in place too, so a failure in between puts it back: never new data
  // beside an old index.
  const fs::path dataBackup = dir / ("." + dataFileName + ".old-" + std::to_string(::getpid()));
  const bool backedUp = ::link(dataPath.c_str(), dataBackup.c_str()) == 0;
  if (std::rename(dataTemporary.c_str(), dataPath.c_str()) != 0) {
    const std::string message = systemError("cannot put the library into", dir);
    if (backedUp) ::unlink(dataBackup.c_str());
    fail(message);
  }
  if (std::rename(indexTemporary.c_str(), indexPath.c_str()) != 0) {
    const std::string message = systemError("cannot put the library into", dir);
    if (backedUp) {
      std::rename(dataBackup.c_str(), dataPath.c_str());
    } else {
      ::unlink(dataPath.c_str());
    }
    fail(message + "; the old library is left as it was");
  }
  if (backedUp) ::unlink(dataBackup.c_str());
}

void writeWholeFile(const std::string& path, const Bytes& bytes, bool force) {
  const fs::path target(path);
  if (!force) refuseExisting(target, "it");
  const SignalHold hold;
  const fs::path temporary = writeTemporary(target, bytes);
  const bool placed = force ? std::rename(temporary.c_str(), target.c_str()) == 0 : putInPlace(temporary, target);
  if (!placed) {
    const std::string message = systemError("cannot write", target);
    ::unlink(temporary.c_str());
    throw ToolError(message);
  }
}

}  // namespace vorquill::tool
