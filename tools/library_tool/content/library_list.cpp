#include "content/library_list.h"

#include <cstdio>
#include <optional>

#include "base/byte_rules.h"
#include "base/terminal_text.h"
#include "content/program_library.h"
#include "k1/location.h"
#include "k1/patch_compare.h"
#include "k1/single_record.h"

namespace vorquill::tool {
namespace {

// What one line of the listing tells.
struct Row {
  int number = 0;
  Bytes section;
  Bytes name;
  std::optional<SingleSummary> summary;  // nothing when it cannot be sent
  std::string unsendable;                // why not
  // Of a whole record, as check names them; nothing without one.
  std::optional<std::vector<std::string>> outOfRange;
  std::optional<int> location;
};

std::string withoutPadding(const Bytes& field) {
  const std::size_t end = field.find_last_not_of(' ');
  return glyphsAsUtf8(end == Bytes::npos ? Bytes() : field.substr(0, end + 1));
}

Row rowOf(const Library& library, int k, const PatchRecord& found, ListFormat format) {
  Row row;
  row.number = k;
  row.section = library.readSectionField(k);
  row.section.resize(libraryFormat::sectionLength, ' ');  // where the file ends sooner
  row.name = Library::slotName(library.indexNames, k);
  const std::size_t statusByte = found.firstStatusByte();
  if (!found.found()) {
    row.unsendable = "not in the data file";
  } else if (!found.complete()) {
    row.unsendable = "record " + std::to_string(found.recordNo) + " incomplete";
  } else if (statusByte != Bytes::npos) {
    row.unsendable = "record " + std::to_string(found.recordNo) + ": byte " + std::to_string(statusByte) + " is " +
                     hexByte(static_cast<unsigned char>(found.record[statusByte]));
  } else {
    row.summary = summarizeSingle(found.record);
  }
  if (format != ListFormat::text) row.location = namedLocation(library.readIndexLine(k));
  if (format == ListFormat::json && found.complete()) {
    row.outOfRange.emplace();
    for (const RangeProblem& problem : rangeProblems(PatchKind::single, found.record)) {
      row.outOfRange->push_back(describe(problem));
    }
  }
  return row;
}

const PatchField& volumeField() { return field(SingleParam::volume); }
const PatchField& polyModeField() { return field(SingleParam::polyMode); }

std::string textLine(const Row& row) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d ", row.number);
  std::string line = number + glyphsAsUtf8(row.section) + " " + glyphsAsUtf8(row.name) + "  ";
  if (!row.summary) return line + "(" + row.unsendable + ")";
  char text[32];
  std::snprintf(text, sizeof text, " %-5s  %d", polyModeName(row.summary->polyMode), row.summary->sources);
  return line + volumeColumn(row.summary->volume) + text;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvLine(const Row& row) {
  std::string line = std::to_string(row.number) + "," + csvField(withoutPadding(row.section)) + "," +
                     csvField(withoutPadding(row.name)) + ",";
  if (row.summary) {
    line += shownText(volumeField(), row.summary->volume) + "," + polyModeName(row.summary->polyMode) + "," +
            std::to_string(row.summary->sources);
  } else {
    line += ",,";
  }
  return line + "," + (row.location ? formatLocation(*row.location) : "");
}

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += std::string("\\") + c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string jsonObject(const Row& row) {
  std::string object = "{\"number\": " + std::to_string(row.number) +
                       ", \"section\": " + jsonString(withoutPadding(row.section)) +
                       ", \"name\": " + jsonString(withoutPadding(row.name));
  if (row.summary) {
    // A value outside the K1's range is null here and named in out_of_range.
    const int volume = row.summary->volume;
    const int mode = row.summary->polyMode;
    object += ", \"volume\": " +
              (inRange(volumeField(), volume) ? std::to_string(shownNumber(volumeField(), volume)) : "null") +
              ", \"mode\": " + (inRange(polyModeField(), mode) ? jsonString(polyModeName(mode)) : "null") +
              ", \"sources\": " + std::to_string(row.summary->sources);
  } else {
    object += ", \"volume\": null, \"mode\": null, \"sources\": null";
  }
  if (row.location) object += ", \"location\": " + jsonString(formatLocation(*row.location));
  if (row.outOfRange) {
    std::string problems;
    for (const std::string& problem : *row.outOfRange) problems += (problems.empty() ? "" : ", ") + jsonString(problem);
    object += ", \"out_of_range\": [" + problems + "]";
  }
  return object + "}";
}

}  // namespace

std::string volumeColumn(int storedVolume) {
  std::string text = shownText(volumeField(), storedVolume);
  const bool outside = text.back() == '?';
  if (outside) text.pop_back();
  char column[16];
  std::snprintf(column, sizeof column, "%3s%c", text.c_str(), outside ? '?' : ' ');
  return column;
}

Listing listLibrary(const Library& library, ListFormat format) {
  Listing listing;
  switch (format) {
    case ListFormat::text: listing.lines.push_back("   No Sect.  Name        Vol  Mode   Sources"); break;
    case ListFormat::csv: listing.lines.push_back("No,Section,Name,Volume,Mode,Sources,Location"); break;
    case ListFormat::json: listing.lines.push_back("["); break;
  }
  const std::vector<PatchRecord> records = recordsForPatches(library, 1, library.patchCount);
  for (int k = 1; k <= library.patchCount; ++k) {
    const Row row = rowOf(library, k, records[static_cast<std::size_t>(k - 1)], format);
    if (!row.summary) ++listing.unsendable;
    switch (format) {
      case ListFormat::text: listing.lines.push_back(textLine(row)); break;
      case ListFormat::csv: listing.lines.push_back(csvLine(row)); break;
      case ListFormat::json:
        listing.lines.push_back("  " + jsonObject(row) + (k < library.patchCount ? "," : ""));
        break;
    }
  }
  if (format == ListFormat::json) listing.lines.push_back("]");
  return listing;
}

}  // namespace vorquill::tool
