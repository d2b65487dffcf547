#pragma once

#include <string>

// Where the programs keep, per user, what one run leaves for the next: the
// history of what the librarian wrote over in a K1. Each platform folder
// implements this.
namespace vorquill {

// The folder (not made here), or why there is none.
struct StateFolder {
  std::string path;     // UTF-8; empty when `problem` says why
  std::string problem;  // "neither XDG_STATE_HOME nor HOME names a folder"
};

// On POSIX $XDG_STATE_HOME/vorquill when that is an absolute path, else
// $HOME/.local/state/vorquill (the home folder of the user's account when
// HOME is not set); on Windows %LOCALAPPDATA%\Vorquill, else the local
// application data folder the system names.
StateFolder userStateFolder();

}  // namespace vorquill
