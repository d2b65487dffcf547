#include "common/command_words.h"

namespace vorquill {

std::string commandWord(const std::string& text) { return cmdWord(text); }

}  // namespace vorquill
