#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "k1/patch_fields.h"
#include "librarian/base/command_io.h"
#include "librarian/session/k1_session.h"
#include "librarian/sheet/sheet.h"
#include "patch_library/library.h"

namespace vorquill::tool {

// What show and diff look inside: the records that their SPECs name.

// One SPEC as read from its text:
//   12, 1-64      patches of the library: the record each sends
//   FILE          every single and multi in a SysEx or MIDI file
//   FILE:N        its N-th record, from 1
//   k1:CODE       a location read from the K1: IA1 to eD8 for a single,
//                 MA1 to MD8 for a multi, EMA1 to EMD8 for the card's
// A file whose name is a number or begins with "k1:" is named with "./"
// before it; a text that ends in ":N" and is not itself a file's name is
// FILE:N.
struct PatchSpec {
  enum class Form { patches, file, fileRecord, k1 };
  Form form = Form::patches;
  std::string text;  // as given
  int first = 0;     // patches: the range; fileRecord: N
  int last = 0;
  std::string file;  // file, fileRecord
  int memory = 0;    // k1: ss
  int number = 0;    // k1: pp, 0-63 a single, 64-95 a multi
};
// Throws UsageError, its text beginning with `command`.
PatchSpec parsePatchSpec(const std::string& command, const std::string& text);

// A record a SPEC named.
struct NamedRecord {
  PatchKind kind = PatchKind::single;
  Bytes data;
  int memory = 0;
  std::string location;  // "IA1", "EMA3"; empty where it is not known
  int patch = 0;         // of the library
  int record = 0;        // of a file
  std::string label;     // how messages name it: "patch 12 'Grand 1   '", "k1:IA1"

  sheet::PatchView view() const { return {kind, data, memory, location, patch, record}; }
};

// Reads what SPECs name. The library (in `libraryFolder`) is loaded when a
// SPEC first names its patches, the K1 (by `k1`) opened when one first
// names a K1 location; each once. Notes and warnings about the files, and
// a line for each patch that cannot be read, go to `io.err` as they come.
class PatchReader {
 public:
  PatchReader(std::string libraryFolder, K1Options k1, Io io);
  ~PatchReader();
  PatchReader(const PatchReader&) = delete;
  PatchReader& operator=(const PatchReader&) = delete;

  // The records `spec` names, in order; what it names but cannot be read
  // is left out, and counted in failures(). Throws ToolError where nothing
  // can go on: a MIDI device that cannot be opened, no K1 found, Interrupted.
  std::vector<NamedRecord> read(const PatchSpec& spec);

  // The records named but not read, and the files and libraries not read.
  int failures() const { return failures_; }

  // The K1 options as given, with the device and channel where a K1
  // answered a k1:CODE, so that a session after this one goes straight
  // there.
  K1Options k1Found() const { return found_; }

 private:
  std::vector<NamedRecord> fromLibrary(const PatchSpec& spec);
  std::vector<NamedRecord> fromFile(const PatchSpec& spec);
  std::vector<NamedRecord> fromK1(const PatchSpec& spec);
  void fail(const std::string& line);

  std::string folder_;
  K1Options k1_;
  Io io_;
  std::optional<Library> library_;
  std::string libraryProblem_;  // why it could not be loaded
  std::unique_ptr<K1Session> session_;
  std::string k1Problem_;  // why the K1 is not asked again
  K1Options found_;
  int failures_ = 0;
};

}  // namespace vorquill::tool
