/*
 * Builds the text of an index file: a patch line from its parts, the count in the title, and the
 * whole file from its lines. Lines must all have the same length, because readers such as
 * editableLibrary find a line by multiplying its number by that length; indexFileContents pads
 * them to keep this so. titleWithCount swaps the count only in a title that matches one of the
 * known patterns.
 */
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

// A title as the tool writes it: `start`, a count, `noun` ("single" or
// "singles" by the count), then `next`, or the end of the title where
// `next` is empty.
struct TitleWords {
  const char* start;
  const char* noun;
  const char* next;
};
constexpr TitleWords kOwnTitles[] = {
    {"Vorquill library: ", " K1 single", " from "},
    {"Vorquill sample library: ", " K1 single", ""},
    {"K1 backup: ", " single", " of "},
};

}  // namespace

std::string k1SinglesCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " K1 single" : " K1 singles");
}

Bytes titleWithCount(const Bytes& title, std::size_t count) {
  // Index lines come padded, so the blanks are cut before matching. A title of blanks alone
  // becomes empty, since npos + 1 is 0.
  const Bytes text = title.substr(0, title.find_last_not_of(' ') + 1);
  for (const TitleWords& words : kOwnTitles) {
    const Bytes start = words.start;
    if (text.compare(0, start.size(), start) != 0) continue;
    const std::size_t digitsEnd = text.find_first_not_of("0123456789", start.size());
    if (digitsEnd == start.size() || digitsEnd == Bytes::npos) continue;
    const Bytes noun = words.noun;
    if (text.compare(digitsEnd, noun.size(), noun) != 0) continue;
    std::size_t rest = digitsEnd + noun.size();
    // The old s is passed over here and a new one added by count: with count 1, "3 K1 singles from
    // 2 files" becomes "1 K1 single from 2 files".
    if (rest < text.size() && text[rest] == 's') ++rest;
    const Bytes next = words.next;
    const bool ends = next.empty() ? rest == text.size() : text.compare(rest, next.size(), next) == 0;
    if (!ends) continue;
    return start + std::to_string(count) + noun + (count == 1 ? "" : "s") + text.substr(rest);
  }
  return title;
}

Bytes formatPatchLine(const IndexEntry& entry) {
  Bytes number = std::to_string(entry.number);
  number = number.size() < 5 ? Bytes(5 - number.size(), ' ') + number : number.substr(0, 5);
  Bytes line = number + " " + fitted(entry.section, sectionLength) + " " + fitted(entry.name, nameLength);
  const Bytes freeText = entry.freeText.empty() ? Bytes() : " " + entry.freeText;
  // The min keeps the unsigned subtraction from wrapping when the line is already full.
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
