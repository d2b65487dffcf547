// The Windows side of durable_files.h and library_files.h: what a name is,
// reading a whole file without waiting, the no-clobber and the replacing
// publish, UTF-8 names whatever the code page, and the folder lock
// against another process.
#include "host/durable_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "child_processes.h"
#include "common/errors.h"
#include "host/library_files.h"
#include "host/windows/win32_text.h"
#include "support/folder_lock_cases.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

// A pipe server that never writes: opening its name must not wait for it.
class SilentPipe {
 public:
  explicit SilentPipe(const std::wstring& name)
      : name_(L"\\\\.\\pipe\\" + name),
        handle_(::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 512, 512, 0,
                                   nullptr)) {}
  ~SilentPipe() { ::CloseHandle(handle_); }
  // A copy would close the same handle a second time.
  SilentPipe(const SilentPipe&) = delete;
  SilentPipe& operator=(const SilentPipe&) = delete;
  // CreateNamedPipeW reports failure with INVALID_HANDLE_VALUE, not with null.
  bool made() const { return handle_ != INVALID_HANDLE_VALUE; }
  std::string name() const { return win32::utf8(name_); }

 private:
  // Must stay declared before handle_: members are initialized in this order, and the pipe is
  // created from the finished name.
  std::wstring name_;
  HANDLE handle_;
};

// The process id keeps test programs running side by side apart. Tests in one process can share
// the name, because each closes its pipe before the next begins.
std::wstring pipeName() { return L"vorquill-test-" + std::to_wstring(::GetCurrentProcessId()); }

TEST(WindowsFiles, WhatANameIs) {
  TempFolder dir;
  dir.write("file", "abc");
  fs::create_directory(dir.path() / "folder");
  SilentPipe pipe(pipeName());
  ASSERT_TRUE(pipe.made());
  const struct {
    std::string path;
    FileKind kind;
  } cases[] = {
      {dir.file("file"), FileKind::regular},
      {dir.file("folder"), FileKind::folder},
      {dir.file("folder") + "/", FileKind::folder},
      {dir.file("missing"), FileKind::missing},
      {dir.file("missing/deeper"), FileKind::missing},
      {dir.file("a?b"), FileKind::missing},  // no such name can exist
      {"NUL", FileKind::device},
      {pipe.name(), FileKind::fifo},
  };
  for (const auto& c : cases) {
    // None of these names is a link, so following must not change the answer.
    for (const bool follow : {false, true}) {
      std::error_code error;
      EXPECT_EQ(fileKindOf(c.path, follow, error), c.kind) << c.path << (follow ? " followed" : "");
      // A missing name is an answer, not a failure: the kind says missing and the error stays
      // clear.
      EXPECT_FALSE(error) << c.path << ": " << error.message();
    }
  }
}

// Windows makes symbolic links only with developer mode or the privilege,
// and wine's CreateSymbolicLinkW says yes and makes nothing: then skipped.
TEST(WindowsFiles, ALinkIsToldFromWhatItLeadsTo) {
  TempFolder dir;
  dir.write("file", "abc");
  fs::create_directory(dir.path() / "folder");
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const auto link = [&](const std::string& name, const std::string& to, DWORD flags) {
    // Success needs three things: the call says yes, the name has the reparse attribute, and the
    // attributes could be read at all. INVALID_FILE_ATTRIBUTES has all bits set, so it would pass
    // the attribute test by itself.
    return ::CreateSymbolicLinkW(win32::wide(dir.file(name)).c_str(), win32::wide(dir.file(to)).c_str(),
                                 flags | kUnprivileged) != 0 &&
           (::GetFileAttributesW(win32::wide(dir.file(name)).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           ::GetFileAttributesW(win32::wide(dir.file(name)).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  // The last link leads to a name that was never made, which gives the table its dangling case.
  if (!link("to-file", "file", 0) || !link("to-folder", "folder", SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      !link("to-nothing", "nothing", 0)) {
    GTEST_SKIP() << "no symbolic links can be made here";
  }
  const struct {
    const char* name;
    FileKind itself;
    FileKind followed;
  } cases[] = {
      {"to-file", FileKind::symbolicLink, FileKind::regular},
      {"to-folder", FileKind::symbolicLink, FileKind::folder},
      {"to-nothing", FileKind::symbolicLink, FileKind::missing},
  };
  for (const auto& c : cases) {
    std::error_code error;
    EXPECT_EQ(fileKindOf(dir.file(c.name), false, error), c.itself) << c.name;
    EXPECT_EQ(fileKindOf(dir.file(c.name), true, error), c.followed) << c.name;
    EXPECT_FALSE(error) << c.name;
  }
  // Only a regular file is replaced: a link is not written through.
  std::string made;
  // An std::error_code is false on success. ASSERT_FALSE therefore demands that the write worked,
  // and EXPECT_TRUE on the next line that the replacement was refused.
  ASSERT_FALSE(writeNewFile(dir.file(".new-"), "new", made));
  EXPECT_TRUE(replaceFile(made, dir.file("to-file")));
  EXPECT_EQ(dir.read("file"), "abc");
  EXPECT_EQ(readWholeFile(dir.file("to-file"), 10).contents, "abc") << "followed";
}

TEST(WindowsFiles, OnlyARegularFileIsReadAndNothingIsWaitedOn) {
  TempFolder dir;
  dir.write("small", "12345");
  fs::create_directory(dir.path() / "folder");
  SilentPipe pipe(pipeName());
  ASSERT_TRUE(pipe.made());
  const struct {
    std::string path;
    WholeFile::Outcome outcome;
    FileKind kind;
  } cases[] = {
      {dir.file("small"), WholeFile::Outcome::read, FileKind::regular},
      {dir.file("folder"), WholeFile::Outcome::notRegular, FileKind::folder},
      {pipe.name(), WholeFile::Outcome::notRegular, FileKind::fifo},
      {"NUL", WholeFile::Outcome::notRegular, FileKind::device},
      {dir.file("missing"), WholeFile::Outcome::cannotOpen, FileKind::missing},
  };
  for (const auto& c : cases) {
    // The limit equals the size of "small", so a file of exactly the limit is still read. Further
    // down a limit of 4 makes the same five bytes too large.
    const WholeFile file = readWholeFile(c.path, 5);
    EXPECT_EQ(file.outcome, c.outcome) << c.path;
    EXPECT_EQ(file.kind, c.kind) << c.path;
    EXPECT_EQ(file.contents, c.outcome == WholeFile::Outcome::read ? "12345" : "") << c.path;
  }
  const WholeFile missing = readWholeFile(dir.file("missing"), 5);
  // Comparing with std::errc and checking the text are separate demands: a system error on Windows
  // can match the condition and still carry Windows' own wording.
  EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(missing.error.message(), "No such file or directory") << "Linux's words";
  EXPECT_EQ(readWholeFile(dir.file("small"), 4).outcome, WholeFile::Outcome::tooLarge);
}

TEST(WindowsFiles, ANewFileIsPutInPlaceOnlyWhereNothingIs) {
  TempFolder dir;
  dir.write("taken", "old");
  fs::create_directory(dir.path() / "folder");
  // The prefix holds folder and start of the name; writeNewFile appends kUniqueNameLength letters
  // or digits and returns the whole path in its last argument.
  const std::string prefix = dir.file(".taken.test-");
  std::string made;
  ASSERT_FALSE(writeNewFile(prefix, "new", made));
  ASSERT_EQ(made.size(), prefix.size() + kUniqueNameLength);
  EXPECT_EQ(made.compare(0, prefix.size(), prefix), 0);
  // The cast to unsigned char is needed because std::isalnum is undefined for negative values.
  EXPECT_TRUE(std::all_of(made.begin() + static_cast<long>(prefix.size()), made.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
  })) << made;
  // The same prefix again must give another name, and must not disturb the first file, which the
  // steps below still use.
  std::string second;
  ASSERT_FALSE(writeNewFile(prefix, "other", second));
  EXPECT_NE(second, made);
  EXPECT_FALSE(removeFile(second));

  // The refused publish must leave the new file where it was: the same path is put in place as
  // "free" a few lines on.
  const std::error_code taken = putInPlace(made, dir.file("taken"));
  EXPECT_EQ(taken, std::errc::file_exists);
  EXPECT_EQ(taken.message(), "File exists");
  EXPECT_EQ(dir.read("taken"), "old");
  EXPECT_FALSE(putInPlace(made, dir.file("free")));
  EXPECT_EQ(dir.read("free"), "new");
  EXPECT_FALSE(fs::exists(fs::u8path(made))) << "moved, not copied";

  // Unlike putInPlace, addName keeps the old name, so "free" is still there to be the source of
  // the next two calls.
  EXPECT_FALSE(addName(dir.file("free"), dir.file("second name")));
  EXPECT_EQ(dir.read("second name"), "new");
  EXPECT_EQ(addName(dir.file("free"), dir.file("taken")), std::errc::file_exists);

  // This uses up "free": its contents are now under "taken", and the later removal of "free" must
  // report that no such file exists.
  EXPECT_FALSE(replaceFile(dir.file("free"), dir.file("taken")));
  EXPECT_EQ(dir.read("taken"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "free"));
  // After the refusal both sides are checked, since a replacement that first moved its source away
  // would lose the file.
  EXPECT_EQ(replaceFile(dir.file("taken"), dir.file("folder")), std::errc::is_a_directory);
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder")) << "a folder is never replaced";
  EXPECT_EQ(dir.read("taken"), "new");

  EXPECT_FALSE(flushFolder(dir.path().u8string()));
  EXPECT_TRUE(flushFolder(dir.file("no-such-folder")));
  const std::error_code gone = removeFile(dir.file("free"));
  EXPECT_EQ(gone, std::errc::no_such_file_or_directory);
  EXPECT_EQ(gone.message(), "No such file or directory");

  std::string none;
  // The folder does not exist, so the call fails, and the output name must stay empty lest a
  // caller try to remove or publish it.
  EXPECT_TRUE(writeNewFile(dir.file("no-such-folder/x-"), "new", none));
  EXPECT_EQ(none, "") << "nothing was made";
}

// Another program holding the file it replaces a moment longer (a virus
// scanner that looks at each new file) delays the replacement; one that
// holds it on makes it fail, with the old file whole.
TEST(WindowsFiles, AReplacementWaitsForAFileHeldAMoment) {
  TempFolder dir;
  for (const bool releasedSoon : {true, false}) {
    // Written anew in each round, because the first round ends with "new" in it.
    dir.write("target", "old");
    std::string made;
    ASSERT_FALSE(writeNewFile(dir.file(".target-"), "new", made));
    // The sharing flags leave out FILE_SHARE_DELETE, so the target cannot be replaced while this
    // handle is open.
    const HANDLE held = ::CreateFileW((dir.path() / L"target").c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // In the first round the thread lets go after 150 ms, while replaceFile is already trying. In
    // the second it returns at once and the handle stays open until the checks are done.
    std::thread scanner([&] {
      if (!releasedSoon) return;
      ::Sleep(150);
      ::CloseHandle(held);
    });
    // It has to keep trying for longer than 150 ms, yet give up in the end: in the second round
    // nothing releases the file before this call returns.
    const std::error_code replaced = replaceFile(made, dir.file("target"));
    scanner.join();
    if (releasedSoon) {
      EXPECT_FALSE(replaced) << replaced.message();
      EXPECT_EQ(dir.read("target"), "new");
    } else {
      EXPECT_TRUE(replaced);
      EXPECT_EQ(dir.read("target"), "old");
      ::CloseHandle(held);
      // The failed replacement leaves the new file to its caller, so removing it here must
      // succeed.
      EXPECT_FALSE(removeFile(made));
    }
  }
}

TEST(WindowsFiles, NamesAreUtf8WhateverTheCodePage) {
  TempFolder dir;
  // Greek is in no Western code page: an ANSI call cannot name these.
  const std::string folder = dir.file("Bänke-κ1");
  ASSERT_TRUE(fs::create_directory(fs::u8path(folder)));
  std::string made;
  // The length is given because the second byte is zero: without it the text would end after F0.
  const Bytes bytes("\xF0\x00\x40\x03\xF7", 5);
  ASSERT_FALSE(writeNewFile(folder + "/.Flöte-κ.dat.vorquill-", bytes, made));
  ASSERT_FALSE(putInPlace(made, folder + "/Flöte-κ.dat"));
  WIN32_FIND_DATAW found{};
  // The folder is searched with the wide Windows call itself. Reading back through the tested
  // functions alone would not notice a name converted wrongly in the same way both times.
  const HANDLE search = ::FindFirstFileW((win32::wide(folder) + L"\\*.dat").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  ::FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"Fl\u00F6te-\u03BA.dat") << "the name on disk";

  EXPECT_EQ(readWholeFile(folder + "/Flöte-κ.dat", 100).contents, bytes);
  std::error_code error;
  EXPECT_EQ(fileKindOf(folder, false, error), FileKind::folder);

  const auto files = libraryFolderFiles(folder);
  EXPECT_TRUE(files->isPresent("Flöte-κ.dat"));
  EXPECT_TRUE(files->exists("Flöte-κ.dat"));
  const auto file = files->open("Flöte-κ.dat");
  EXPECT_EQ(file->length(), 5);
  EXPECT_EQ(file->readAt(1, 3), Bytes("\x00\x40\x03", 3));
  // From offset 3 of 5 bytes there are two left, whatever the count asked for. At offset 5 the
  // result is empty and nothing is thrown.
  EXPECT_EQ(file->readAt(3, 10), Bytes("\x03\xF7", 2)) << "fewer where the file ends";
  EXPECT_EQ(file->readAt(5, 4), "");
  // vorquill holds the library open while it runs. Windows (and wine)
  // may refuse to replace an open file: then the old one stays whole.
  std::string newer;
  ASSERT_FALSE(writeNewFile(folder + "/.Flöte-κ.dat.vorquill-", "newer", newer));
  const std::error_code replaced = replaceFile(newer, folder + "/Flöte-κ.dat");
  // Both outcomes are accepted but must be consistent. If the replacement failed, the name still
  // gives the old bytes and the new file remains; if it worked, the name gives "newer" and the
  // temporary name is gone.
  EXPECT_EQ(readWholeFile(folder + "/Flöte-κ.dat", 100).contents, replaced ? bytes : "newer") << replaced.message();
  EXPECT_EQ(file->readAt(0, 5), bytes) << "what was open reads as it was";
  EXPECT_EQ(fs::exists(fs::u8path(newer)), static_cast<bool>(replaced));
}

TEST(WindowsFiles, TheLibraryFolderHasOnlyRegularFiles) {
  TempFolder dir;
  dir.write("k1Index.dat", "data");
  // A folder under a library file's name tells the two questions apart: something exists there,
  // but no usable file is present, and the reason says why.
  fs::create_directory(dir.path() / "k1Index.txt");
  const auto files = libraryFolderFiles(dir.path().u8string());
  const struct {
    const char* name;
    bool present;
    bool exists;
    const char* reason;
  } cases[] = {
      {"k1Index.dat", true, true, ""},
      {"k1Index.txt", false, true, "a folder, not a regular file"},
      {"missing", false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files->isPresent(c.name), c.present) << c.name;
    EXPECT_EQ(files->exists(c.name), c.exists) << c.name;
    EXPECT_EQ(files->missingReason(c.name), c.reason) << c.name;
  }
  try {
    // Reached without a throw, the next line records the failure. The message names the file as it
    // was asked for, without the path of the folder.
    files->open("missing");
    ADD_FAILURE() << "a missing file opened";
  } catch (const ProgramError& error) {
    EXPECT_STREQ(error.what(), "cannot open missing: no such file");
  }
}

TEST(WindowsFiles, OneFileIsToldByWhatTheNamesLeadTo) {
  TempFolder dir;
  dir.write("file", "x");
  dir.write("other", "x");
  // A second name for the same file, not a copy: "other" has equal contents and must still count
  // as a different file.
  ASSERT_FALSE(addName(dir.file("file"), dir.file("second")));
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"file", "file", true},     {"file", "./FILE", true},  // another spelling of its name
      {"file", "second", true},                              // a second name of it
      {"file", "other", false},                              // the same bytes make no one file
      {"file", "missing", false},
  };
  for (const auto& c : cases) {
    std::error_code error;
    // A missing name makes the answer false without setting the error, so a caller can compare
    // against a file that is not there yet.
    EXPECT_EQ(sameFile(dir.file(c.a), dir.file(c.b), error), c.same) << c.a << " " << c.b;
    EXPECT_FALSE(error) << c.a << " " << c.b;
  }
}

TEST(WindowsFiles, ALockFileThatCannotBeOpenedStopsWritersAndReaders) {
  TempFolder dir;
  // A folder under the lock file's name makes opening it fail for writers and readers alike.
  fs::create_directory(dir.path() / ".vorquill-lock");
  for (const FolderLock::Mode mode : {FolderLock::Mode::write, FolderLock::Mode::read}) {
    // If the lock were taken after all, this text would stay and the comparison below would fail.
    std::string said = "locked";
    try {
      const FolderLock lock(dir.path().u8string(), mode);
    } catch (const FolderLockError& failed) {
      // The caller chooses the name shown for the folder. "lib" keeps the expected text free of
      // the temporary folder's changing path.
      said = failed.describe("lib");
    }
    EXPECT_EQ(said, "cannot lock lib\\.vorquill-lock: Is a directory") << (mode == FolderLock::Mode::read);
  }
  // vorquill's reader ends its start-up there, naming the file, its cause
  // and what to do: no program error.
  try {
    libraryFolderFiles(dir.path().u8string())->lockForReading();
    ADD_FAILURE() << "read unlocked";
  } catch (const LibraryRefused& refused) {
    EXPECT_STREQ(refused.what(), ".vorquill-lock -- cannot lock the library.");
    EXPECT_EQ(refused.reason(), "Is a directory");
    EXPECT_NE(refused.advice().find("here a folder has its name: move that folder elsewhere"), std::string::npos)
        << refused.advice();
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / ".vorquill-lock")) << "left as it was";
}

// The other process: takes the lock (for reading with "read"), then says so
// by making a file.
const ChildRegistration lockChild("folder-lock", [](const std::vector<std::string>& arguments) {
  // The constructor waits until the lock is free, and the lock is held until the function returns.
  // The file made after it therefore proves that the lock was obtained.
  const FolderLock lock(arguments.at(0), arguments.at(1) == "read" ? FolderLock::Mode::read : FolderLock::Mode::write);
  std::string made;
  // The error code becomes the exit code: 0 when the file was made, 1 when it was not.
  return writeNewFile(arguments.at(0) + "/taken-", "", made) ? 1 : 0;
});

TEST(WindowsFiles, AFolderLockKeepsOutWhatItMustAndOnlyThat) {
  for (const FolderLockCase& c : folderLockCases()) {
    const std::string what = c.what();
    TempFolder dir;
    // In an optional, so that the lock can be released in the middle of the test while the child
    // is waiting for it.
    std::optional<FolderLock> lock(std::in_place, dir.path().u8string(), c.held);
    const HANDLE child = startChild(
        "folder-lock", quoted(dir.path().wstring()) + (c.other == FolderLock::Mode::read ? L" read" : L" write"));
    // The child's file has a random ending, so it is found by its first letter. The lock file
    // starts with a dot and is not counted.
    const auto taken = [&] {
      return std::any_of(fs::directory_iterator(dir.path()), fs::directory_iterator(),
                         [](const fs::directory_entry& entry) { return entry.path().filename().wstring()[0] == L't'; });
    };
    // Where the modes exclude each other, the child must still be running after half a second and
    // have made no file; then the lock is released. Otherwise it stays held here, so the child can
    // finish only if both may have the lock at once.
    if (c.waits) {
      EXPECT_EQ(::WaitForSingleObject(child, 500), static_cast<DWORD>(WAIT_TIMEOUT))
          << what << ": the other process took the lock while it was held";
      EXPECT_FALSE(taken()) << what;
      lock.reset();
    }
    ASSERT_EQ(::WaitForSingleObject(child, 20000), static_cast<DWORD>(WAIT_OBJECT_0))
        << what << ": it never got the lock";
    // Starts at 1 so that a failed query of the exit code cannot pass for success.
    DWORD code = 1;
    ::GetExitCodeProcess(child, &code);
    ::CloseHandle(child);
    EXPECT_EQ(code, 0u) << what;
    EXPECT_TRUE(taken()) << what;
    EXPECT_TRUE(fs::exists(dir.path() / ".vorquill-lock")) << what << ": the lock file stays for the next run";
  }
}

}  // namespace
}  // namespace vorquill
