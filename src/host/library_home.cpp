#include "host/library_home.h"

#include <algorithm>

#include "patch_library/library.h"

namespace vorquill {
namespace {

// ASCII letters in lower case: Windows' names are the same in either case.
std::string lowerCase(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

}  // namespace

bool takesTheSampleLibrary(const std::vector<std::string>& names) {
  // The folder lock, and Explorer's view settings and thumbnails.
  static const char* const kLeftByOthers[] = {".vorquill-lock", "desktop.ini", "thumbs.db"};
  return std::all_of(names.begin(), names.end(), [](const std::string& name) {
    return std::find(std::begin(kLeftByOthers), std::end(kLeftByOthers), lowerCase(name)) != std::end(kLeftByOthers);
  });
}

std::string libraryHomeAdvice(const std::string& folder) {
  return "no library in " + folder +
         ", which holds other files: Vorquill makes its sample library only in an empty folder, and writes over "
         "nothing.\n"
         "To make a library there, choose \"Vorquill command prompt\" in the Start menu, which opens in that folder, "
         "and type one of:\n" +
         waysToMakeALibrary(".") +
         "Then type vorquill there (for a library in a folder of it: cd FOLDER, then vorquill), or choose "
         "\"Vorquill\" in the Start menu again.\n";
}

}  // namespace vorquill
