/*
 * Checks a library folder before a command uses it, and turns failures to load into errors that
 * name the folder. loadForCommand and refuseNoLibrary both start with refuseNoFolder, so a missing
 * folder is told apart from a missing file. noLibrary words the answer for either case, with
 * advice on making a library.
 */
#include "librarian/files/library_folder.h"

#include <filesystem>

#include "common/errors.h"
#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/files/library_writer.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

}  // namespace

void prepareLibraryFolder(const std::string& directory, Io io, FolderUse use) {
  std::error_code error;
  // An empty name stands for the current folder here.
  if (!fs::is_directory(fs::u8path(directory.empty() ? "." : directory), error)) return;
  if (use == FolderUse::read) {
    refuseUnfinishedUpdate(directory);
  } else if (recoverLibraryFolder(directory)) {
    io.notes() << kProgramName << ": " << folderPrefix(directory)
               << "finished a library update that was cut off; the new library is in place\n";
  }
}

ToolError noLibrary(const std::string& directory, const std::string& what) {
  std::string shown = escapedPath(directory);
  std::error_code error;
  // The current folder is shown by its full path, or as "." if that path cannot be had.
  if (directory == ".") {
    const fs::path current = fs::current_path(error);
    if (!error) shown = escapedPath(current.u8string());
  }
  std::string advice = noLibraryAdvice(directory, shown);
  // This needs advice that ends in a line end; any other last character would be lost.
  advice.pop_back();  // the message's own line end follows
  return ToolError(what + "\n" + kProgramName + ": " + advice);
}

void refuseNoFolder(const std::string& directory) {
  const fs::path path = fs::u8path(directory);
  std::error_code error;
  if (fs::is_directory(path, error)) return;
  // symlink_status does not follow a link, so a link that leads nowhere counts as a name already
  // taken, not as a missing folder.
  if (fs::exists(fs::symlink_status(path, error))) throw ToolError(escapedPath(directory) + ": not a folder");
  throw noLibrary(directory, escapedPath(directory) + ": no such folder");
}

void refuseNoLibrary(const std::string& directory) {
  refuseNoFolder(directory);
  const auto files = libraryFolderFiles(directory);
  for (const std::string& name : {libraryFormat::dataFileName, libraryFormat::indexFileName}) {
    if (!files->exists(name)) throw noLibrary(directory, folderPrefix(directory) + MissingFileError(name).what());
  }
}

std::string folderPrefix(const std::string& directory) { return directory == "." ? "" : escapedPath(directory) + ": "; }

Library loadForCommand(const std::string& directory, FileSystem& files) {
  refuseNoFolder(directory);
  try {
    return loadLibrary(files);
  } catch (const MissingFileError& missing) {
    const std::string what = folderPrefix(directory) + missing.what();
    // The file is looked for again because this error also covers one that exists but could not be
    // read.
    if (!files.exists(missing.fileName())) throw noLibrary(directory, what);
    // There, but no readable regular file: a new library is no answer.
    throw ToolError(what + (missing.reason().empty() ? "" : " (" + missing.reason() + ")"));
  } catch (const std::runtime_error& error) {
    // A ToolError already has its final wording, so it goes on unchanged instead of gaining a
    // second prefix and hint.
    if (dynamic_cast<const ToolError*>(&error) != nullptr) throw;
    throw ToolError(folderPrefix(directory) + error.what() + " ('vorquill-library check' tells more)");
  }
}

}  // namespace vorquill::tool
