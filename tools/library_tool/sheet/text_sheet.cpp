#include <algorithm>

#include "k1/patch_compare.h"
#include "sheet/sheet.h"
#include "sheet/sheet_values.h"

namespace vorquill::sheet {
namespace {

// Lines of at most 79 columns, so that none wraps on an 80-column terminal.
constexpr std::size_t kIndent = 2;
// Common parameters: three "label  value" pairs to a line.
constexpr std::size_t kPairLabelWidth = 15;
constexpr std::size_t kPairValueWidth = 8;
constexpr std::size_t kPairGap = 2;
constexpr std::size_t kPairsPerLine = 3;

// Parameters of each source or section: a row of cells under their numbers.
struct Columns {
  std::size_t labelWidth;
  std::size_t cellWidth;
};
constexpr Columns kSourceColumns = {16, 15};  // 2 + 16 + 4 x 15 = 78
constexpr Columns kSectionColumns = {12, 8};  // 2 + 12 + 8 x 8 = 78
constexpr std::size_t kWaveNameLines = 2;     // the longest wave name takes two lines of a source's cell

const char* heading(FieldGroup group) {
  switch (group) {
    case FieldGroup::name: return "";
    case FieldGroup::common: return "Common";
    case FieldGroup::vibrato: return "Vibrato";
    case FieldGroup::autoBend: return "Auto bend";
    case FieldGroup::source: return "Sources";
    case FieldGroup::envelope: return "Envelope";
    case FieldGroup::modulation: return "Modulation";
    case FieldGroup::section: return "Sections";
  }
  return "";
}

std::string padRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string withoutTrailingBlanks(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// A text cut at blanks into lines of at most `width`, `count` of them.
std::vector<std::string> wrapped(const std::string& text, std::size_t width, std::size_t count) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (lines.size() + 1 < count && rest.size() > width) {
    const std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) break;
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut + 1);
  }
  lines.push_back(rest);
  lines.resize(count);
  return lines;
}

void addPairs(std::vector<std::string>& lines, const std::vector<const PatchField*>& fields, const PatchView& patch) {
  std::string line;
  std::size_t pairs = 0;
  for (const PatchField* field : fields) {
    if (pairs > 0) line += std::string(kPairGap, ' ');
    line += padRight(field->row, kPairLabelWidth) + padLeft(valueText(*field, patch, 0), kPairValueWidth);
    if (++pairs == kPairsPerLine) {
      lines.push_back(withoutTrailingBlanks(std::string(kIndent, ' ') + line));
      line.clear();
      pairs = 0;
    }
  }
  if (pairs > 0) lines.push_back(withoutTrailingBlanks(std::string(kIndent, ' ') + line));
}

// `lead` (a heading, or the indented row label) and the cells after it.
std::string columnRow(const std::string& lead, const std::vector<std::string>& cells, const Columns& columns) {
  std::string line = padRight(lead, kIndent + columns.labelWidth);
  for (const std::string& cell : cells) line += padLeft(cell, columns.cellWidth);
  return withoutTrailingBlanks(line);
}

std::string rowLabel(const char* label) { return std::string(kIndent, ' ') + label; }

void addColumns(std::vector<std::string>& lines, FieldGroup group, const std::vector<const PatchField*>& fields,
                const PatchView& patch) {
  const Columns& columns = group == FieldGroup::section ? kSectionColumns : kSourceColumns;
  const int instances = fields.front()->place.instances;
  std::vector<std::string> titles;
  for (int i = 1; i <= instances; ++i)
    titles.push_back(group == FieldGroup::section ? std::to_string(i) : "S" + std::to_string(i));
  lines.push_back(columnRow(heading(group), titles, columns));
  for (const PatchField* field : fields) {
    std::vector<std::string> cells;
    for (int i = 0; i < instances; ++i) cells.push_back(valueText(*field, patch, i));
    if (field->shown != Shown::wave) {
      lines.push_back(columnRow(rowLabel(field->row), cells, columns));
      continue;
    }
    // The wave's number, then its name below it.
    std::vector<std::vector<std::string>> names;
    std::vector<std::string> numbers;
    for (int i = 0; i < instances; ++i) {
      const int wave = shownNumber(*field, rawValue(*field, patch.data, i));
      numbers.push_back(std::to_string(wave));
      names.push_back(wrapped(waveName(wave), columns.cellWidth - 1, kWaveNameLines));
    }
    lines.push_back(columnRow(rowLabel(field->row), numbers, columns));
    for (std::size_t line = 0; line < kWaveNameLines; ++line) {
      std::vector<std::string> row;
      for (const auto& name : names) row.push_back(name[line]);
      if (std::any_of(row.begin(), row.end(), [](const std::string& part) { return !part.empty(); })) {
        lines.push_back(columnRow("", row, columns));
      }
    }
  }
}

// What check says of the record beyond the values marked "?": bytes of
// 0x80 or more, which a K1 reads as MIDI commands, then every field outside
// its range and every bit no parameter uses, a line each.
void addOutOfRange(std::vector<std::string>& lines, const PatchView& patch) {
  std::vector<std::string> found;
  for (const int offset : statusByteOffsets(patch.data)) found.push_back(describeStatusByte(patch.data, offset));
  for (const RangeProblem& problem : rangeProblems(patch.kind, patch.data)) found.push_back(describe(problem));
  if (found.empty()) return;
  lines.push_back("Outside the K1's ranges");
  for (const std::string& line : found) lines.push_back(std::string(kIndent, ' ') + line);
}

}  // namespace

std::vector<std::string> textSheet(const PatchView& patch, const NameText& nameText) {
  checkRecord(patch);
  std::string title = patch.patch != 0    ? "Patch " + std::to_string(patch.patch) + ": "
                      : patch.record != 0 ? "Record " + std::to_string(patch.record) + ": "
                                          : "";
  title += patch.kind == PatchKind::single ? "Single" : "Multi";
  if (!patch.location.empty()) title += " " + patch.location;
  std::vector<std::string> lines = {withoutTrailingBlanks(title + "  " + nameText(trimmedName(patch.data)))};
  // The table's rows come group by group; each group is one block.
  const FieldList fields = patchFields(patch.kind);
  for (auto at = fields.begin(); at != fields.end();) {
    const FieldGroup group = at->group;
    std::vector<const PatchField*> members;
    for (; at != fields.end() && at->group == group; ++at) members.push_back(at);
    if (group == FieldGroup::name) continue;
    if (members.front()->place.instances == 1) {
      lines.push_back(heading(group));
      addPairs(lines, members, patch);
    } else {
      addColumns(lines, group, members, patch);
    }
  }
  addOutOfRange(lines, patch);
  return lines;
}

}  // namespace vorquill::sheet
