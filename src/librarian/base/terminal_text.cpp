#include "librarian/base/terminal_text.h"

#include <cstdint>
#include <optional>

#include "console/cp437.h"
#include "librarian/base/byte_rules.h"

namespace vorquill::tool {
namespace {

constexpr char kUnshowable = '?';

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {  // the glyph table holds nothing beyond the Basic Multilingual Plane
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character starting at `i`, moving `i` past it; nothing for a byte
// that begins no well-formed sequence (which is then passed alone).
std::optional<char32_t> nextUtf8(const std::string& text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  const int more = lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
  if (more < 0 || lead >= 0xF5) return std::nullopt;
  char32_t c = lead & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return c;
}

}  // namespace

std::string glyphsAsUtf8(const Bytes& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char byte : cp437) appendUtf8(out, cp437Glyph(static_cast<std::uint8_t>(byte)));
  return out;
}

Bytes fileNameAsCp437(const std::string& utf8) {
  Bytes out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = nextUtf8(utf8, i);
    const auto byte = c ? cp437ByteFor(*c) : std::nullopt;
    out += byte && !isControlByte(*byte) ? static_cast<char>(*byte) : kUnshowable;
  }
  return out;
}

}  // namespace vorquill::tool
