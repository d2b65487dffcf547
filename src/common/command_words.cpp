#include "common/command_words.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vorquill {

std::string shellWord(const std::string& text) {
  const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("./_-+,:@%", c) != nullptr;
  });
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string cmdWord(const std::string& text) {
  const bool quotes = text.empty() || std::any_of(text.begin(), text.end(), [](char c) {
                        return c == ' ' || c == '\t' || (c != '\0' && std::strchr("&|<>^(),;=", c) != nullptr);
                      });
  // cmd expands %NAME% even within quotes, NAME a variable it has: where
  // two % could make such a pair, each stands outside the quotes as ^%.
  const bool pairs = std::count(text.begin(), text.end(), '%') > 1;
  std::string word;
  bool inQuotes = false;
  // Backslashes are the program's escape only before a double quote, where
  // each stands for two.
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"' || (c == '%' && pairs)) {
      if (inQuotes) {
        word.append(2 * backslashes, '\\');
        backslashes = 0;
        word += '"';
        inQuotes = false;
      }
      // After ^, cmd takes the sign as it is (neither the start of its own
      // quotes nor the end of a name to expand) and drops the ^; the
      // program then reads \" as a quote.
      word.append(c == '"' ? 2 * backslashes : backslashes, '\\');
      backslashes = 0;
      word += c == '"' ? "\\^\"" : "^%";
      continue;
    }
    if (quotes && !inQuotes) {
      word += '"';
      inQuotes = true;
    }
    word.append(backslashes, '\\');
    backslashes = 0;
    word += c;
  }
  if (text.empty()) return "\"\"";
  if (!inQuotes) return word.append(backslashes, '\\');
  word.append(2 * backslashes, '\\');
  return word + '"';
}

}  // namespace vorquill
