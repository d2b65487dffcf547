#include "files/input_files.h"

#include <cstdint>
#include <utility>

#include "host/durable_files.h"

namespace vorquill::tool {
namespace {

// Far more than any K1 dump file (32767 singles are 3.2 MB): a guard
// against reading a device or a wrong file without end.
constexpr std::uint64_t kMaxInputSize = 64 << 20;

InputFile fromWholeFile(const std::string& name, WholeFile file) {
  InputFile input{name, Bytes()};
  switch (file.outcome) {
    case WholeFile::Outcome::read: input.contents = std::move(file.contents); break;
    case WholeFile::Outcome::cannotOpen: input.unreadable = "cannot open it: " + file.error.message(); break;
    case WholeFile::Outcome::cannotRead: input.unreadable = "cannot read it: " + file.error.message(); break;
    case WholeFile::Outcome::tooLarge: input.unreadable = "is larger than any K1 dump file"; break;
    case WholeFile::Outcome::notRegular:
      input.unreadable = file.kind == FileKind::folder ? "is a folder, not a SysEx file" : "is no plain file";
      break;
  }
  return input;
}

}  // namespace

InputFile readInput(const std::string& name) { return fromWholeFile(name, readWholeFile(name, kMaxInputSize)); }

InputFile readStandardInputFile() {
  WholeFile file = readStandardInput(kMaxInputSize);
  if (file.outcome == WholeFile::Outcome::notRegular) {
    return {kStandardInputName, Bytes(), "is a terminal: give it the dumps from a file or a pipe (- < FILE.syx)"};
  }
  return fromWholeFile(kStandardInputName, std::move(file));
}

}  // namespace vorquill::tool
