/*
 * Turns the text of a SPEC into a PatchSpec and fetches the records it names from the library, a
 * file or the K1. parsePatchSpec goes by the text, and asks the file system only whether a text
 * ending in ":N" is itself a file. PatchReader::read then takes the path for that form, and the
 * three paths build their records with recordOf. What cannot be read goes through fail, which
 * prints and counts it, so the caller can go on to its next SPEC. The library and the K1 session
 * are kept between calls, and a lasting failure of either is remembered instead of tried again.
 */
#include "librarian/records/patch_specs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/escaped_text.h"
#include "host/library_files.h"
#include "k1/location.h"
#include "k1/sysex.h"
#include "librarian/base/notice_line.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/base/whole_number.h"
#include "librarian/content/program_library.h"
#include "librarian/files/input_files.h"
#include "librarian/files/library_folder.h"
#include "librarian/import/sysex_input.h"
#include "librarian/session/problem_texts.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;

const std::string kK1Prefix = "k1:";
constexpr std::size_t kSingleCodeLength = 3;  // IA1
// A bad one-program dump is asked for again this often.
constexpr int kProgramRetries = 2;
// More than any file can hold: every record that show lists can be named.
constexpr int kMostFileRecords = 999999999;

// Empty text is not a number: this is what sends "-5", with nothing before its dash, and "name:",
// with nothing after its colon, on to be read as file names.
bool isDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Only the letter may be in either case. The length is tested first, so text[0] exists.
bool startsWithK1(const std::string& text) {
  return text.size() >= kK1Prefix.size() && std::tolower(static_cast<unsigned char>(text[0])) == 'k' &&
         text.compare(1, 2, "1:") == 0;
}

std::string quotedName(const Bytes& name) { return "'" + glyphsAsUtf8(name) + "'"; }

PatchSpec specOf(PatchSpec::Form form, const std::string& text) {
  PatchSpec spec;
  spec.form = form;
  spec.text = text;
  return spec;
}

// Fills what the three sources have in common; patch, record and label stay at their defaults
// until the caller sets them.
NamedRecord recordOf(PatchKind kind, Bytes data, int memory, std::string location) {
  NamedRecord named;
  named.kind = kind;
  named.data = std::move(data);
  named.memory = memory;
  named.location = std::move(location);
  return named;
}

PatchSpec k1Spec(const std::string& command, const std::string& text) {
  PatchSpec spec = specOf(PatchSpec::Form::k1, text);
  const Bytes code = text.substr(kK1Prefix.size());
  // Only a code of exactly three characters is tried as a single. One that parseLocation turns
  // down, such as MA1, goes on to the multis.
  if (const auto single = code.size() == kSingleCodeLength ? parseLocation(code) : std::nullopt) {
    spec.memory = sysex::memoryOf(*single);
    spec.number = sysex::numberOf(*single);
    return spec;
  }
  // Multis are counted through both memories, 32 in each, while the K1 numbers them from 64 within
  // a memory. EMD8 is 63, which gives memory 1 and number 64 + 31 = 95.
  if (const auto multi = parseMultiLocation(code)) {
    spec.memory = *multi / kMultisPerMemory;
    spec.number = sysex::kFirstMulti + *multi % kMultisPerMemory;
    return spec;
  }
  throw UsageError(command + ": '" + escapedText(text) +
                   "' names no K1 location: singles are IA1 to eD8, multis MA1 to MD8 and the card's EMA1 to EMD8");
}

// The upper bound here is what the format allows, since the library is not loaded yet; fromLibrary
// checks the range against the patches there are.
PatchSpec patchesSpec(const std::string& command, const std::string& text) {
  const auto range = wholeNumberRange(text, libraryFormat::maxPatchCount);
  if (!range) {
    throw UsageError(command + ": patches are N or FIRST-LAST, whole numbers from 1 to " +
                     std::to_string(libraryFormat::maxPatchCount) + ", not '" + escapedText(text) + "'");
  }
  // fromLibrary counts up from first and indexes by the distance from it, so it relies on first <=
  // last.
  if (range->second < range->first) throw UsageError(command + ": the range " + escapedText(text) + " runs backwards");
  PatchSpec spec = specOf(PatchSpec::Form::patches, text);
  spec.first = range->first;
  spec.last = range->second;
  return spec;
}

// Singles and multis of a file in file order, each with its place.
struct FileRecord {
  std::size_t offset;
  int recordNo;
  NamedRecord named;
};

// Merges the two lists into one and numbers it. The record bytes are moved out of `contents`,
// which must not be used for them afterwards.
std::vector<NamedRecord> inFileOrder(SysexContents& contents, const std::string& shownFile) {
  std::vector<FileRecord> all;
  for (FoundSingle& single : contents.singles) {
    NamedRecord named = recordOf(PatchKind::single, std::move(single.record), sysex::memoryOf(single.location),
                                 formatLocation(single.location));
    all.push_back({single.offset, single.recordNo, std::move(named)});
  }
  for (FoundMulti& multi : contents.multis) {
    NamedRecord named = recordOf(PatchKind::multi, std::move(multi.record), multi.location / kMultisPerMemory,
                                 formatMultiLocation(multi.location));
    all.push_back({multi.offset, multi.recordNo, std::move(named)});
  }
  // The records of a block share their message's offset, so the number within the block decides
  // between them.
  std::stable_sort(all.begin(), all.end(), [](const FileRecord& a, const FileRecord& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.recordNo < b.recordNo;
  });
  std::vector<NamedRecord> records;
  records.reserve(all.size());
  for (FileRecord& found : all) {
    // Numbered after sorting and across both kinds, so that N in FILE:N is the place in the file.
    // A single, a multi and a single in that order are records 1, 2 and 3.
    found.named.record = static_cast<int>(records.size()) + 1;
    found.named.label = "record " + std::to_string(found.named.record) + " of " + shownFile;
    records.push_back(std::move(found.named));
  }
  return records;
}

}  // namespace

// The order of the tests decides between the forms: "k1:" wins over anything else, then numbers,
// then FILE:N, and what is left is a file name. Existence of a plain file is not checked here.
PatchSpec parsePatchSpec(const std::string& command, const std::string& text) {
  if (text.empty()) throw UsageError(command + ": an empty SPEC names nothing");
  if (startsWithK1(text)) return k1Spec(command, text);
  // Takes "12" and "1-64", and also "1-2-3", which is then judged as a range and not as a file
  // name. "12.syx" has other characters and falls through.
  if (isDigits(text.substr(0, text.find('-'))) && text.find_first_not_of("0123456789-") == std::string::npos) {
    return patchesSpec(command, text);
  }
  // The last colon counts, so a path with colons of its own keeps them: "a:b:3" is record 3 of
  // "a:b". With an error code given, exists() returns false on failure instead of throwing, and
  // the text is then read as FILE:N.
  const std::size_t colon = text.rfind(':');
  std::error_code error;
  if (colon != std::string::npos && colon > 0 && isDigits(text.substr(colon + 1)) &&
      !fs::exists(fs::u8path(text), error)) {
    const auto n = wholeNumber(text.substr(colon + 1), 1, kMostFileRecords);
    if (!n) throw UsageError(command + ": records of a file count from 1, not '" + escapedText(text) + "'");
    PatchSpec spec = specOf(PatchSpec::Form::fileRecord, text);
    spec.file = text.substr(0, colon);
    spec.first = spec.last = *n;
    return spec;
  }
  PatchSpec spec = specOf(PatchSpec::Form::file, text);
  spec.file = text;
  return spec;
}

// Opens nothing yet. k1_ is declared before found_ and so is copied from `k1` before found_ moves
// it away; swapping the members would leave k1_ with a moved-from value.
PatchReader::PatchReader(std::string libraryFolder, K1Options k1, Io io)
    : folder_(std::move(libraryFolder)), k1_(k1), io_(io), found_(std::move(k1)) {}

PatchReader::~PatchReader() = default;

// Counts as well as prints, so that failures() agrees with the lines shown; use it for whatever a
// SPEC named and did not get.
void PatchReader::fail(const std::string& line) {
  ++failures_;
  io_.err << line << "\n";
}

std::vector<NamedRecord> PatchReader::read(const PatchSpec& spec) {
  switch (spec.form) {
    case PatchSpec::Form::patches: return fromLibrary(spec);
    case PatchSpec::Form::file:
    case PatchSpec::Form::fileRecord: return fromFile(spec);
    case PatchSpec::Form::k1: return fromK1(spec);
  }
  return {};
}

std::vector<NamedRecord> PatchReader::fromLibrary(const PatchSpec& spec) {
  // Loading is tried once. After a failure libraryProblem_ holds the reason, and later SPECs
  // repeat it without touching the folder again.
  if (!library_ && libraryProblem_.empty()) {
    try {
      prepareLibraryFolder(folder_, io_);
      const auto files = libraryFolderFiles(folder_);
      library_ = loadForCommand(folder_, *files);
    } catch (const Interrupted&) {
      // An interruption has to end the command; it must not be kept as a library problem and
      // reported as a mere failure.
      throw;
    } catch (const ToolError& error) {
      libraryProblem_ = error.what();
    }
  }
  std::vector<NamedRecord> records;
  if (!library_) {
    fail(std::string(kProgramName) + ": " + escapedText(spec.text) + ": " + libraryProblem_);
    return records;
  }
  const Library& library = *library_;
  const std::string prefix = std::string(kProgramName) + ": " + folderPrefix(folder_);
  // The records of the whole range at once: patch by patch, each one's
  // rank among its name's lines would be counted again from patch 1.
  const std::vector<PatchRecord> rangeRecords =
      recordsForPatches(library, spec.first, std::min(spec.last, library.patchCount));
  records.reserve(rangeRecords.size());
  for (int patch = spec.first; patch <= spec.last; ++patch) {
    if (patch > library.patchCount) {
      fail(prefix + "there is no patch " + std::to_string(patch) + ": the library has " +
           std::to_string(library.patchCount) + (library.patchCount == 1 ? " patch" : " patches"));
      // One line and one failure stand for the whole rest of the range. For 5-8 in a library of 6
      // patches, 5 and 6 are read, 7 is reported and 8 is not mentioned.
      break;
    }
    const std::string label =
        "patch " + std::to_string(patch) + " " + quotedName(Library::slotName(library.indexNames, patch));
    // In bounds because the check above leaves the loop before a patch beyond patchCount, where
    // rangeRecords was cut off too.
    const PatchRecord& found = rangeRecords[static_cast<std::size_t>(patch - spec.first)];
    if (!found.found()) {
      fail(prefix + label + " is in no record of " + libraryFormat::dataFileName +
           " (Vorquill shows \"Patch not in data file\")");
      continue;
    }
    if (!found.complete()) {
      fail(prefix + label + " is record " + std::to_string(found.recordNo) + " of " + libraryFormat::dataFileName +
           ", which has only " + std::to_string(found.record.size()) + " of its " +
           std::to_string(libraryFormat::recordSize) + " bytes (Vorquill shows \"Patch record incomplete\")");
      continue;
    }
    const auto location = namedLocation(library.readIndexLine(patch));
    NamedRecord named =
        recordOf(PatchKind::single, found.record, 0, location ? std::string(formatLocation(*location)) : std::string());
    named.patch = patch;
    named.label = label;
    records.push_back(std::move(named));
  }
  return records;
}

std::vector<NamedRecord> PatchReader::fromFile(const PatchSpec& spec) {
  const std::string shown = escapedPath(spec.file);
  const InputFile input = readInput(spec.file);
  if (!input.unreadable.empty()) {
    fail(noticeLine({Notice::Kind::problem, input.unreadable, spec.file}));
    return {};
  }
  ImportRules rules;
  // Damaged records are kept with a warning, so one bad record does not shift the numbers of those
  // after it.
  rules.everyRecord = true;
  SysexContents contents = readSysex(input.contents, rules);
  for (const Notice& notice : contents.notices.lines()) {
    // Warnings and notes are printed but do not count as failures.
    if (notice.kind == Notice::Kind::problem) ++failures_;
    printNotice(io_, {notice.kind, notice.text, spec.file});
  }
  std::vector<NamedRecord> records = inFileOrder(contents, shown);
  if (records.empty()) {
    fail(noticeLine({Notice::Kind::problem, "holds no K1 single or multi", spec.file}));
    return records;
  }
  if (spec.form == PatchSpec::Form::file) return records;
  // At least 1 by parsePatchSpec, so n - 1 below cannot wrap around.
  const auto n = static_cast<std::size_t>(spec.first);
  if (n > records.size()) {
    fail(noticeLine({Notice::Kind::problem,
                     "holds " + std::to_string(records.size()) + (records.size() == 1 ? " record" : " records") +
                         ", so no record " + std::to_string(n),
                     spec.file}));
    return {};
  }
  return {std::move(records[n - 1])};
}

std::vector<NamedRecord> PatchReader::fromK1(const PatchSpec& spec) {
  const bool multi = spec.number >= sysex::kFirstMulti;
  // Undoes the split made in k1Spec: memory 1 and number 66 give 32 + 66 - 64 = 34, which is EMA3.
  const int multiNumber = spec.memory * kMultisPerMemory + spec.number - sysex::kFirstMulti;
  const std::string code = multi ? std::string(formatMultiLocation(multiNumber))
                                 : std::string(formatLocation(spec.memory * sysex::kSinglesPerMemory + spec.number));
  const std::string what = (multi ? "the multi " : "the single ") + code;
  const std::string lead = std::string(kProgramName) + ": " + kK1Prefix + code + ": ";
  // Set once the K1 or the interface has been found silent. Further locations fail at once rather
  // than wait through the same requests again.
  if (!k1Problem_.empty()) {
    fail(lead + what + " was not asked for: " + k1Problem_);
    return {};
  }
  if (!session_) session_ = std::make_unique<K1Session>(k1_, io_);
  const int channel = session_->channel();
  const ProgramRead read =
      readProgram(session_->link(), channel, spec.memory, spec.number, kProgramRetries, session_->stop());
  session_->heard(read.problem);
  // Thrown, not counted: a stop ends the command, while the problems below cost only this one
  // record.
  if (read.problem == Problem::stopped) throw Interrupted("interrupted; nothing was shown");
  if (read.problem != Problem::none) {
    std::string text = "could not read " + what + ": " + readProblemText(read.problem, read.detail);
    // Silence about the card from a K1 that has answered before says nothing against the K1
    // itself, so k1Problem_ stays empty and later locations are still asked for.
    if (read.problem == Problem::noAnswer && spec.memory == sysex::kCard && session_->k1Answered()) {
      text += "; the K1 answered on its channel: " + std::string(kCardQuestion);
    } else if (read.problem == Problem::noAnswer || read.problem == Problem::interfaceTimedOut) {
      text += "; " + whatToCheck(read.problem);
      k1Problem_ = problemText(read.problem);
    }
    if (read.problem == Problem::noCard) text += "; " + whatToCheck(read.problem, spec.memory);
    if (read.attempts > 1) text += " (asked " + std::to_string(read.attempts) + " times)";
    fail(lead + text);
    return {};
  }
  // Recorded only after a good read, so k1Found() names a channel where a K1 did answer. The
  // device stays as the user gave it unless the session asked in turn.
  found_.channel = channel;
  if (session_->askedInTurn()) found_.midi.device = session_->device();
  const auto records = sysex::dumpRecords(read.dump, sysex::identify(read.dump));
  NamedRecord named =
      recordOf(multi ? PatchKind::multi : PatchKind::single, Bytes(records.front().data), spec.memory, code);
  named.label = kK1Prefix + code;
  return {std::move(named)};
}

}  // namespace vorquill::tool
