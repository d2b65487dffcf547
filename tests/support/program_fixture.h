#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flow/program.h"
#include "flow/prompt_loop.h"
#include "flow/send_patch.h"
#include "patch_library/library.h"
#include "support/library_fixture.h"
#include "support/manual_clock.h"
#include "support/memory_files.h"
#include "support/scripted_backend.h"
#include "support/scripted_ports.h"

namespace vorquill::testing {

// A whole program state on test doubles: scripted keys, files in memory,
// scripted ports, a manual clock.
struct ProgramFixture {
  ScriptedBackend backend;
  MemoryFileSystem files;
  ManualClock clock;
  ScriptedPorts ports{clock};
  Program program{backend, files, ports, clock};

  void setLibrary(const Bytes& data, const Bytes& index) {
    files.setFile("k1Index.dat", data);
    files.setFile("k1Index.txt", index);
  }
  // Loads the library files as start-up does, without the screen.
  void load() { program.library = loadLibrary(files); }
  void load(const std::vector<std::string>& names) {
    setLibrary(fixtureDataFile(names), fixtureIndexFile(fixturePatches(names)));
    load();
  }
  void keys(const std::vector<Bytes>& keys) { backend.addKeys(keys); }

  // Runs `step` until it returns (true) or the keys run out (false).
  bool run(const std::function<void()>& step) {
    try {
      step();
      return true;
    } catch (const KeysExhausted&) {
      return false;
    }
  }

  const TextScreen& screen() const { return program.console.screen(); }
  Bytes row(int r) const { return screen().rowText(r); }
  Bytes at(int r, int column, std::size_t length) const {
    return row(r).substr(static_cast<std::size_t>(column - 1), length);
  }
  int bells() const { return backend.bells(); }
};

}  // namespace vorquill::testing
