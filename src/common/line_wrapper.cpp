#include "common/line_wrapper.h"

namespace vorquill {

LineWrapper::LineWrapper(std::size_t columns) : width_(columns > 1 ? columns - 1 : 1) {}

void LineWrapper::endWord(std::string& out) {
  if (word_.empty()) return;
  if (column_ > 0 && column_ + blanks_.size() + wordColumns_ > width_) {
    out += '\n';
    column_ = 0;
  } else {
    out += blanks_;
    column_ += blanks_.size();
  }
  blanks_.clear();
  out += word_;
  column_ += wordColumns_;
  word_.clear();
  wordColumns_ = 0;
}

std::string LineWrapper::take(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ') {
      endWord(out);
      blanks_ += c;
    } else if (c == '\n' || c == '\r') {
      endWord(out);
      // Blanks that fit go too: a line redrawn in place covers the longer
      // one before it with them.
      if (column_ + blanks_.size() <= width_) out += blanks_;
      blanks_.clear();
      out += c;
      column_ = 0;
    } else {
      word_ += c;
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++wordColumns_;
    }
  }
  return out;
}

std::string LineWrapper::flush() {
  std::string out;
  endWord(out);
  if (column_ + blanks_.size() <= width_) {
    out += blanks_;
    column_ += blanks_.size();
  }
  blanks_.clear();
  return out;
}

}  // namespace vorquill
