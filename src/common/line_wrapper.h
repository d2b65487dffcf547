#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorquill {

// Text as it goes to a terminal of 80 columns (or of `columns`), with every
// line broken at a blank before it would reach the last column (the blanks
// where it breaks go); a word longer than a line stays whole. Text comes in
// pieces of any size, a byte at a time too; what is held back (the word
// begun, the blanks after the last word) goes out with the next piece that
// settles it, or at flush(). A carriage return starts the line again, as a
// progress line redrawn in place does. Columns are UTF-8 characters.
class LineWrapper {
 public:
  static constexpr std::size_t kColumns = 80;

  explicit LineWrapper(std::size_t columns = kColumns);

  // What can be written of `text` now.
  std::string take(std::string_view text);
  // What is held back, as it stands.
  std::string flush();

 private:
  void endWord(std::string& out);

  std::size_t width_;       // the most a line takes: the last column stays free
  std::size_t column_ = 0;  // of what has gone out on this line
  std::string blanks_;      // after the last word, not yet out
  std::string word_;        // begun, not yet out
  std::size_t wordColumns_ = 0;
};

}  // namespace vorquill
