#include "host/library_home.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorquill {
namespace {

// The sample library goes only where it lies beside nothing of the user's.
TEST(LibraryHome, OnlyAFolderWithNothingOfTheUsersTakesTheSampleLibrary) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    bool takes;
  } cases[] = {
      {"empty", {}, true},
      {"the folder lock of an earlier run", {".vorquill-lock"}, true},
      {"Explorer's own files, in any case", {"desktop.ini", "Thumbs.db", "Desktop.INI"}, true},
      {"a dump, which could be a library", {"k1-backup.syx"}, false},
      {"a MIDI file", {".vorquill-lock", "Song.MID"}, false},
      {"a folder, which could hold one", {"k1-backup"}, false},
      {"a temporary file of a library cut off", {"k1Index.dat.vorquill-new-ab12"}, false},
      {"anything else", {"notes.txt"}, false},
      {"a name that only begins like one of them", {"desktop.ini.bak"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(takesTheSampleLibrary(c.names), c.takes) << c.what;
}

// No "-o ." to type at a prompt a user does not have: the Start menu's
// prompt first, which opens in that folder.
TEST(LibraryHome, AFolderOfOtherFilesGetsWhatToDoFromTheStartMenu) {
  EXPECT_EQ(libraryHomeAdvice("C:\\Users\\me\\Documents\\Vorquill"),
            "no library in C:\\Users\\me\\Documents\\Vorquill, which holds other files: Vorquill makes its sample "
            "library only in an empty folder, and writes over nothing.\n"
            "To make a library there, choose \"Vorquill command prompt\" in the Start menu, which opens in that "
            "folder, and type one of:\n"
            "  vorquill-library build -o . FILE ...   the singles of SysEx dumps and MIDI\n"
            "                                         files\n"
            "  vorquill-library backup -o .           the singles the K1 holds\n"
            "  vorquill-library sample -o .           a sample library of plausible singles\n"
            "Then type vorquill there (for a library in a folder of it: cd FOLDER, then vorquill), or choose "
            "\"Vorquill\" in the Start menu again.\n");
}

}  // namespace
}  // namespace vorquill
