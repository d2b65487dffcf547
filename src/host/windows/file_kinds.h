#pragma once

#include <windows.h>

#include <string>
#include <system_error>

#include "host/durable_files.h"

namespace vorquill::win32 {

// What an open handle is: a regular file, a folder, a pipe (a FIFO), a
// character device, or (opened on a reparse point itself) a symbolic link.
FileKind fileKindOf(HANDLE handle, std::error_code& error);

// What `path` names. Symbolic links and junctions are symbolic links, as
// Linux's lstat sees its own; with `followLinks`, what they lead to. A name
// that is not there is missing, with no error.
FileKind fileKindAt(const std::wstring& path, bool followLinks, std::error_code& error);

// Whether an error means only that nothing has that name.
bool meansMissing(DWORD error);

}  // namespace vorquill::win32
