#pragma once

namespace vorquill {

// Whether two open files are the same device: for terminals the device
// behind the name, so that /dev/tty is the terminal it stands for.
bool sameDevice(int first, int second);

// Whether `fd` is the device of standard input or output, the program's
// own terminal, under whatever name it was opened.
bool isProgramTerminal(int fd);

}  // namespace vorquill
