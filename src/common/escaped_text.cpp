#include "common/escaped_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace vorquill {
namespace {

std::string escaped(unsigned char byte) {
  switch (byte) {
    case 0x1B: return "\\e";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: break;
  }
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

// The length of the well-formed UTF-8 sequence at `i` that is no control
// character, or 0.
std::size_t printableSequence(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < shortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  if (value < 0xA0) return 0;  // C1 controls: CSI is 0x9B
  return length;
}

}  // namespace

std::string escapedText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = printableSequence(text, i);
    if (length == 0) {
      shown += escaped(static_cast<unsigned char>(text[i++]));
    } else {
      shown.append(text.substr(i, length));
      i += length;
    }
  }
  return shown;
}

std::string escapedLines(std::string_view text) {
  std::string shown;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    shown += escapedText(text.substr(start, end - start));
    if (end == text.size()) break;
    shown += '\n';
    start = end + 1;
  }
  return shown;
}

std::string systemPath(std::string path) {
  constexpr auto separator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::replace(path.begin(), path.end(), '/', separator);
  return path;
}

std::string escapedPath(std::string_view path) { return escapedText(systemPath(std::string(path))); }

}  // namespace vorquill
