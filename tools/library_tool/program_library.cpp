#include "program_library.h"

#include "console/console.h"
#include "console/console_backend.h"
#include "host/steady_clock.h"

namespace vorquill::tool {
namespace {

// The loader writes "loading..." on the screen; the tool has none to show.
class NoDisplay final : public ConsoleBackend {
 public:
  void show(const TextScreen&) override {}
  Bytes pollKey() override { return Bytes(); }
  void waitForKey() override {}
  void bell() override {}
};

}  // namespace

Library loadAsProgram(FileSystem& files) {
  NoDisplay display;
  SteadyClock clock;
  Console console(display, clock);
  return loadLibrary(files, console);
}

PatchRecord recordForPatch(const Library& library, int patch) {
  PatchRecord result;
  result.recordNo = library.recordOfPatch(patch);
  if (result.found()) result.record = library.readDataRecord(result.recordNo);
  return result;
}

}  // namespace vorquill::tool
