#include "host/durable_files.h"

namespace vorquill {

std::string fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::missing: return "nothing";
    case FileKind::regular: return "a regular file";
    case FileKind::folder: return "a folder";
    case FileKind::fifo: return "a FIFO";
    case FileKind::socket: return "a socket";
    case FileKind::device: return "a device";
    case FileKind::symbolicLink: return "a symbolic link";
    case FileKind::other: break;
  }
  return "no regular file";
}

}  // namespace vorquill
