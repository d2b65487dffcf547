#include <string>

#include "command_support.h"
#include "common/shown_text.h"
#include "library_writer.h"
#include "sample_library.h"
#include "tool_commands.h"
#include "tool_error.h"

namespace vorquill::tool {
namespace {

constexpr int kDefaultSampleCount = 64;

const char* const kSampleHelp =
    "Usage: vorquill-library sample [-o DIR] [--count N] [--force]\n"
    "\n"
    "Writes a sample library of N (default 64, at most 32767) plausible K1\n"
    "singles in several sections into DIR (default: the current folder).\n"
    "\n"
    "Options:\n"
    "  -o, --output DIR  write the library into DIR (made if missing)\n"
    "  --count N         the number of patches\n"
    "  --force           replace a library that DIR already holds\n"
    "\n"
    "Exit status: 0 written, 1 not written, 2 usage error.\n";

}  // namespace

int sampleCommand(const Arguments& arguments, Io io) {
  const Parsed parsed =
      parseArguments("sample", arguments, {{"output", 'o', true}, {"count", 0, true}, {"force", 0, false}});
  if (parsed.help) {
    io.out << kSampleHelp;
    return 0;
  }
  refuseOperands("sample", parsed);
  const std::string directory = parsed.value("output", ".");
  const std::string countText = parsed.value("count", std::to_string(kDefaultSampleCount));
  const auto count = wholeNumber(countText, 1, kMaxSampleCount);
  if (!count) {
    throw UsageError("sample: --count takes a whole number from 1 to " + std::to_string(kMaxSampleCount) + ", not '" +
                     countText + "'");
  }
  prepareLibraryFolder(directory, io);
  const LibraryImage image = makeSampleLibrary(*count);
  writeLibrary(directory, image.data, image.index, parsed.has("force"));
  io.err << kProgramName << ": wrote a sample library of " << *count << " patches into " << shownText(directory)
         << "\n";
  return 0;
}

}  // namespace vorquill::tool
