#include <string>

#include "common/escaped_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/sample_library.h"
#include "librarian/files/library_writer.h"
#include "librarian/session/stop_requests.h"

namespace vorquill::tool {
namespace {

constexpr int kDefaultSampleCount = 64;

}  // namespace

int sampleCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const std::string countText = parsed.value("count", std::to_string(kDefaultSampleCount));
  const auto count = wholeNumber(countText, 1, kMaxSampleCount);
  if (!count) {
    throw UsageError("sample: --count takes a whole number from 1 to " + std::to_string(kMaxSampleCount) + ", not '" +
                     countText + "'");
  }
  // A stop asked for before the write begins writes nothing; one during it
  // waits for the files to be in place, and the line below says so.
  const StopRequests stops;
  const std::string directory = call.folder();
  refuseLibraryOutputs(directory, parsed.has("force"));
  const LibraryImage image = makeSampleLibrary(*count);
  if (stops.requested()) throw Interrupted("interrupted; nothing was written");
  writeLibrary(directory, image.data, image.index, parsed.has("force"));
  io.done() << kProgramName << ": wrote a sample library of " << *count << " patches into " << escapedPath(directory)
            << "\n";
  return 0;
}

}  // namespace vorquill::tool
