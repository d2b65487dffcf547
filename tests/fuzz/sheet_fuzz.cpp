// What show, diff and check make of any record, damaged or foreign: a sheet
// that fits the terminal, JSON that reads back, a range check that agrees
// with it, and a diff that is empty exactly for the same bytes.
#include <string>

#include "fuzz_check.h"
#include "k1/patch_compare.h"
#include "librarian/base/terminal_text.h"
#include "librarian/sheet/sheet.h"
#include "support/json_value.h"

using namespace vorquill;

namespace {

std::size_t columns(const std::string& line) {
  std::size_t count = 0;
  for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

// The first byte picks the kind and the multi's memory; the rest are two
// records, cut or padded with zeros to their size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const PatchKind kind = (data[0] & 1) != 0 ? PatchKind::multi : PatchKind::single;
  const int memory = (data[0] >> 1) & 1;
  const auto length = static_cast<std::size_t>(patchRecordSize(kind));
  Bytes bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  bytes.resize(2 * length, '\0');
  const Bytes a = bytes.substr(0, length);
  const Bytes b = bytes.substr(length, length);
  const sheet::NameText names = [](const Bytes& name) { return tool::glyphsAsUtf8(name); };
  const sheet::PatchView viewA{kind, a, memory, "eD8"};
  const sheet::PatchView viewB{kind, b, memory, ""};

  for (const std::string& line : sheet::textSheet(viewA, names)) {
    FUZZ_CHECK(columns(line) <= 79);
    for (const char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  const testing::JsonValue object = testing::parseJson(sheet::jsonObject(viewA, names));
  FUZZ_CHECK(object["out_of_range"].items.size() == rangeProblems(kind, a).size());
  FUZZ_CHECK(object[kind == PatchKind::single ? "source" : "sections"].items.size() ==
             static_cast<std::size_t>(kind == PatchKind::single ? kSources : kSections));
  FUZZ_CHECK(sheet::diffLines(viewA, viewA, names).empty());
  FUZZ_CHECK(sheet::diffLines(viewA, viewB, names).empty() == (a == b));
  return 0;
}
