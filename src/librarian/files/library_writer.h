#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "host/durable_files.h"

namespace vorquill::tool {

// Every output is a regular file or nothing: a device, a FIFO, a socket, a
// folder, or a symbolic link to anything but a regular file is refused and
// left untouched, with --force or without. A symbolic link to a regular
// file is followed: that file is replaced, the link stays. The outputs of
// one command are files of their own: two that lead to one file (a link to
// the other, or two names of one file) are refused before anything is
// written.
//
// Each function reaches the disk through `disk`, the system's files unless
// a test gives its own.

// One file that a command writes into a folder, by its name there.
struct FolderFile {
  // The folder's files of the names `from` as the write finds them, under
  // the folder's lock: nothing for one that is not there.
  using Found = std::vector<std::optional<Bytes>>;

  std::string name;  // k1Index.dat, k1Index.txt, k1-backup.syx or k1-backup.syx.previous
  Bytes bytes;
  // Set: `bytes` are instead what `make` makes of the files `from`; nothing
  // is written when it gives nothing.
  std::vector<std::string> from{};
  std::function<std::optional<Bytes>(const Found&)> make{};
};

// Throws ToolError when `directory` holds a file of `names` that may not be
// replaced, or two that lead to one file, and, without `force`, when it
// holds one at all, saying that --force replaces `what`. Looks only; a
// folder that is not there holds nothing.
void refuseOutputs(const std::string& directory, const std::vector<std::string>& names, bool force,
                   const std::string& what, DurableFiles& disk = systemDurableFiles());

// Throws ToolError, as refuseOutputs does, for the two files of a library.
void refuseLibraryOutputs(const std::string& directory, bool force);

// Writes `files` into `directory` (made if missing) as one: all of them are
// new, or none is. Without `force` an existing file is never touched. The
// folder is locked for the whole write. Each file is written under a
// temporary name and on disk before an update record (.k1Index.update)
// says which becomes which; then they are renamed into place and the record
// removed. A run cut off at any moment leaves the old files, or the
// record, which vorquill refuses and check or the next command that writes
// the folder finishes (recoverLibraryFolder). Interrupting signals wait
// until the files are in place or removed. Throws ToolError, refusing as
// refuseOutputs does.
// Returns whether each file was written (one that `make` gave nothing for
// is not).
std::vector<bool> writeFolderFiles(const std::string& directory, std::vector<FolderFile> files, bool force,
                                   const std::string& what, DurableFiles& disk = systemDurableFiles());

// Throws ToolError, saying `nothingDone`, unless `directory`, or the folder
// it would be made in, takes `bytes` more: a new file that size is written
// there, on disk, and removed again. For a command that learns only after a
// long read whether it can write what it read.
void checkFolderTakes(const std::string& directory, std::uint64_t bytes, const std::string& nothingDone,
                      DurableFiles& disk = systemDurableFiles());

// Writes k1Index.dat and k1Index.txt into `directory` as writeFolderFiles
// does.
void writeLibrary(const std::string& directory, const Bytes& data, const Bytes& index, bool force,
                  DurableFiles& disk = systemDurableFiles());

// Finishes a replacement in `directory` that was cut off, from its update
// record, and removes the temporary files a cut-off run left. True when
// there was a replacement to finish. Throws ToolError when it cannot, and
// for a damaged record (one that names anything but the folder's own files
// and the temporary files of this tool beside them), which leaves
// everything as it is. check and every command that writes a library
// folder run it first, through prepareLibraryFolder
// (files/library_folder.h).
bool recoverLibraryFolder(const std::string& directory, DurableFiles& disk = systemDurableFiles());

// For a command that only reads the library in `directory`: throws
// ToolError when an update record stands there, saying which command
// finishes the update, or what is wrong with a damaged record. Writes
// nothing; a writer at work in the folder is waited for.
void refuseUnfinishedUpdate(const std::string& directory, DurableFiles& disk = systemDurableFiles());

// Writes one file the same way: an existing file is replaced only with
// `force`, and never left half written. Throws ToolError.
void writeWholeFile(const std::string& path, const Bytes& bytes, bool force, DurableFiles& disk = systemDurableFiles());

}  // namespace vorquill::tool
