#include "librarian/content/library_image.h"

#include <algorithm>

#include "librarian/base/tool_error.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

using namespace libraryFormat;

constexpr std::size_t kMaxLineText = maxLineLength - 2;  // CR LF follow

Bytes fitted(Bytes text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

Bytes formatPatchLine(const IndexEntry& entry) {
  Bytes number = std::to_string(entry.number);
  number = number.size() < 5 ? Bytes(5 - number.size(), ' ') + number : number.substr(0, 5);
  Bytes line = number + " " + fitted(entry.section, sectionLength) + " " + fitted(entry.name, nameLength);
  const Bytes freeText = entry.freeText.empty() ? Bytes() : " " + entry.freeText;
  line += freeText.substr(0, kMaxLineText - std::min(kMaxLineText, line.size()));
  return line;
}

Bytes indexFileContents(const std::vector<Bytes>& lineTexts) {
  std::size_t width = 0;
  for (const Bytes& text : lineTexts) width = std::max(width, text.size());
  if (width > kMaxLineText) {
    throw ToolError("an index line of " + std::to_string(width) + " characters is longer than " +
                    std::to_string(kMaxLineText));
  }
  Bytes contents;
  contents.reserve(lineTexts.size() * (width + 2));
  for (const Bytes& text : lineTexts) contents += fitted(text, width) + "\r\n";
  return contents;
}

}  // namespace vorquill::tool
