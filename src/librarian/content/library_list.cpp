/*
 * Lists the patches of a library as aligned text, CSV or JSON. listLibrary fetches the records of
 * all patches in one call, rowOf turns each patch into a Row that holds either a summary or the
 * reason why there is none, and one of textLine, csvLine and jsonObject prints that Row. The three
 * formats thus share one judgement of what can be sent. Only the text format prints the reason;
 * the other two leave the values empty or null.
 */
#include "librarian/content/library_list.h"

#include <cstdio>
#include <optional>

#include "k1/location.h"
#include "k1/single_record.h"
#include "librarian/base/byte_rules.h"
#include "librarian/base/terminal_text.h"
#include "librarian/content/program_library.h"

namespace vorquill::tool {
namespace {

// What one line of the listing tells.
struct Row {
  int number = 0;
  Bytes section;
  Bytes name;
  std::optional<SingleSummary> summary;  // nothing when it cannot be sent
  std::string unsendable;                // why not
  std::optional<int> location;
};

std::string withoutPadding(const Bytes& field) {
  const std::size_t end = field.find_last_not_of(' ');
  // A field of blanks alone becomes empty. The padding is cut from the bytes before they are
  // turned into glyphs.
  return glyphsAsUtf8(end == Bytes::npos ? Bytes() : field.substr(0, end + 1));
}

Row rowOf(const Library& library, int k, const PatchRecord& found, bool withLocation) {
  Row row;
  row.number = k;
  row.section = library.readSectionField(k);
  row.section.resize(libraryFormat::sectionLength, ' ');  // where the file ends sooner
  row.name = Library::slotName(library.indexNames, k);
  const std::size_t statusByte = found.firstStatusByte();
  // The tests go from no record to an incomplete one to a byte out of range, so the reason given
  // is the first that applies, and only a record that passes all three reaches summarizeSingle.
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
  if (withLocation) row.location = namedLocation(library.readIndexLine(k));
  return row;
}

std::string textLine(const Row& row) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d ", row.number);
  // With a section of 6 and a name of 10, the volume starts at column 25, the mode at 30 and the
  // sources at 37, counted from 0, under the words of the heading in listLibrary.
  std::string line = number + glyphsAsUtf8(row.section) + " " + glyphsAsUtf8(row.name) + "  ";
  if (!row.summary) return line + "(" + row.unsendable + ")";
  char text[32];
  std::snprintf(text, sizeof text, "%3d  %-5s  %d", row.summary->volume, polyModeName(row.summary->polyMode),
                row.summary->sources);
  return line + text;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  // A quote inside the field is doubled: A"B becomes "A""B".
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvLine(const Row& row) {
  std::string line = std::to_string(row.number) + "," + csvField(withoutPadding(row.section)) + "," +
                     csvField(withoutPadding(row.name)) + ",";
  if (row.summary) {
    line += std::to_string(row.summary->volume) + "," + polyModeName(row.summary->polyMode) + "," +
            std::to_string(row.summary->sources);
  } else {
    // Two commas here and one in the return leave volume, mode and sources empty, so the row keeps
    // the seven columns of the header.
    line += ",,";
  }
  return line + "," + (row.location ? formatLocation(*row.location) : "");
}

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
    // character; the UTF-8 glyphs must go through unchanged.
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
    object += ", \"volume\": " + std::to_string(row.summary->volume) +
              ", \"mode\": " + jsonString(polyModeName(row.summary->polyMode)) +
              ", \"sources\": " + std::to_string(row.summary->sources);
  } else {
    object += ", \"volume\": null, \"mode\": null, \"sources\": null";
  }
  if (row.location) object += ", \"location\": " + jsonString(formatLocation(*row.location));
  return object + "}";
}

}  // namespace

Listing listLibrary(const Library& library, ListFormat format) {
  Listing listing;
  switch (format) {
    case ListFormat::text: listing.lines.push_back("   No Sect.  Name        Vol  Mode   Sources"); break;
    case ListFormat::csv: listing.lines.push_back("No,Section,Name,Volume,Mode,Sources,Location"); break;
    case ListFormat::json: listing.lines.push_back("["); break;
  }
  const std::vector<PatchRecord> records = recordsForPatches(library, 1, library.patchCount);
  for (int k = 1; k <= library.patchCount; ++k) {
    const Row row = rowOf(library, k, records[static_cast<std::size_t>(k - 1)], format != ListFormat::text);
    if (!row.summary) ++listing.unsendable;
    switch (format) {
      case ListFormat::text: listing.lines.push_back(textLine(row)); break;
      case ListFormat::csv: listing.lines.push_back(csvLine(row)); break;
      case ListFormat::json:
        // JSON allows no comma after the last element, so the last patch gets none.
        listing.lines.push_back("  " + jsonObject(row) + (k < library.patchCount ? "," : ""));
        break;
    }
  }
  if (format == ListFormat::json) listing.lines.push_back("]");
  return listing;
}

}  // namespace vorquill::tool
