/*
 * Fetches the data record behind each patch and puts into words why a record could not go to the
 * K1. recordsForPatches fills in bytes only where a record number was found, so an absent record
 * stays empty. whyUnsendable then tests the record in a fixed order: found, complete, data bytes
 * only. namedLocation stands apart, as it works on the text of one index line and reads no record.
 */
#include "librarian/content/program_library.h"

#include "k1/location.h"
#include "librarian/base/byte_rules.h"
#include "librarian/base/terminal_text.h"

namespace vorquill::tool {
namespace {

constexpr auto kFreeTextColumn = static_cast<std::size_t>(libraryFormat::nameColumn + libraryFormat::nameLength);
constexpr std::size_t kLocationLength = 3;  // "IA1"

}  // namespace

using namespace libraryFormat;

std::size_t PatchRecord::firstStatusByte() const {
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (!isMidiData(static_cast<unsigned char>(record[i]))) return i;
  }
  return Bytes::npos;
}

// front() needs a non-empty list, so this relies on recordsOfPatches giving an entry for the patch
// even when it is in no record; that entry has number 0.
PatchRecord recordForPatch(const Library& library, int patch) {
  return recordsForPatches(library, patch, patch).front();
}

std::vector<PatchRecord> recordsForPatches(const Library& library, int first, int last) {
  std::vector<PatchRecord> records;
  for (const int recordNo : recordsOfPatches(library, first, last)) {
    PatchRecord& found = records.emplace_back();
    found.recordNo = recordNo;
    if (found.found()) found.record = library.readDataRecord(recordNo);
  }
  return records;
}

std::string patchLabel(const Library& library, int patch) {
  return "patch " + std::to_string(patch) + " '" + glyphsAsUtf8(Library::slotName(library.indexNames, patch)) + "'";
}

std::string whyUnsendable(const Library& library, int patch, const PatchRecord& found) {
  const std::string label = patchLabel(library, patch);
  if (!found.found())
    return label + " is in no record of " + dataFileName + " (Vorquill shows \"Patch not in data file\")";
  const std::string record = "record " + std::to_string(found.recordNo) + " of " + dataFileName;
  if (!found.complete()) {
    return label + " is " + record + ", which has only " + std::to_string(found.record.size()) + " of its " +
           std::to_string(recordSize) + " bytes";
  }
  // Tested last, so the position named below, counted from 0, always lies in a whole record.
  const std::size_t at = found.firstStatusByte();
  if (at == Bytes::npos) return "";
  return label + " is " + record + ", whose byte " + std::to_string(at) + " is " +
         hexByte(static_cast<unsigned char>(found.record[at])) +
         ": no MIDI data byte, so the K1 would take it as a MIDI command and break the dump off there";
}

std::optional<int> namedLocation(const Bytes& indexLine) {
  if (indexLine.size() <= kFreeTextColumn) return std::nullopt;
  const std::size_t start = indexLine.find_first_not_of(' ', kFreeTextColumn);
  if (start == Bytes::npos) return std::nullopt;
  // The word ends at a space or at the line end, so "IA1 Grand" gives "IA1"; without either it
  // runs to the end of the line.
  const std::size_t end = indexLine.find_first_of(" \r\n", start);
  const Bytes word = indexLine.substr(start, end == Bytes::npos ? Bytes::npos : end - start);
  // A longer word that merely begins like a code, such as "IA10", is turned away here before
  // parseLocation sees it.
  if (word.size() != kLocationLength) return std::nullopt;
  return parseLocation(word);
}

}  // namespace vorquill::tool
