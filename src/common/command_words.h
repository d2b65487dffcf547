#pragma once

#include <string>

namespace vorquill {

// A word of a command that a message suggests, as a user's command line
// reads it back as one argument: a folder with blanks, quotes or signs that
// the command line takes for its own. Each is written as it is when it can
// be.

// As a POSIX shell reads it: in single quotes when it holds anything but
// letters, digits and . / _ - + , : @ %.
std::string shellWord(const std::string& text);

// As cmd.exe reads it at its prompt, and then the program's own splitting
// of its command line: in double quotes when it holds a blank or a sign
// that cmd acts on (& | < > ^ ( ) , ; =); a " stands outside them as \^"
// (the ^ for cmd, the \ for the program), and so does each % as ^% when
// the word holds two, which cmd could take for a %NAME% to expand even
// within quotes.
std::string cmdWord(const std::string& text);

// As this system's own command line reads it: shellWord on POSIX, cmdWord
// on Windows. Each platform's build compiles the one of its own.
std::string commandWord(const std::string& text);

}  // namespace vorquill
