#include "host/library_home.h"

namespace vorquill {

// A terminal user starts vorquill in the library's folder.
std::optional<std::string> libraryHomeFolder() { return std::nullopt; }
std::optional<std::string> makeSampleLibrary(const std::string&) { return std::string("no library folder here"); }

}  // namespace vorquill
