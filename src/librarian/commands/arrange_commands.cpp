// The commands that change a library in place: rename, move, swap, remove,
// add, merge, sort and section.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "common/errors.h"
#include "common/escaped_text.h"
#include "host/library_files.h"
#include "librarian/base/terminal_text.h"
#include "librarian/base/tool_error.h"
#include "librarian/commands/commands.h"
#include "librarian/content/library_arrange.h"
#include "librarian/content/library_build.h"
#include "librarian/files/input_files.h"
#include "librarian/files/library_edit.h"
#include "librarian/files/library_folder.h"
#include "librarian/session/stop_requests.h"
#include "patch_library/library.h"

namespace vorquill::tool {
namespace {

namespace fs = std::filesystem;
using namespace libraryFormat;

// The folder of --library, ready to be changed: there, a library in it,
// any update that was cut off finished. Throws UsageError and ToolError.
std::string libraryToChange(Invocation& call) {
  // Callers check their numbers, names and keys first, so a mistyped operand is refused before
  // this looks at the folder.
  const std::string directory = call.folder();
  refuseNoLibrary(directory);
  return directory;
}

using Arrangement = std::function<ArrangeResult(EditableLibrary&)>;

// Changes the library in `directory` by `arrange` and says what changed,
// a line each, after its notes.
// A stop asked for before the write changes nothing; one during it lets
// the files go into place, and the lines below say what changed. `held`
// is the command's own, where it took one before.
int change(const std::string& directory, Io io, const Arrangement& arrange, const StopRequests* held = nullptr) {
  // Filled only when the caller passed no `held`; it lives to the end of the function because
  // `stops` below may refer to it.
  std::optional<StopRequests> own;
  if (held == nullptr) own.emplace();
  const StopRequests& stops = held != nullptr ? *held : *own;
  if (stops.requested()) throw Interrupted("interrupted; nothing was changed");
  ArrangeResult result;
  // The callback gets the library by value, lets `arrange` change that copy and returns it as the
  // new content. When `arrange` or the stop check throws, nothing is returned, so there is no
  // changed library to write.
  editLibrary(directory, [&](EditableLibrary library) {
    if (stops.requested()) throw Interrupted("interrupted; nothing was changed");
    try {
      // Kept outside the callback so that the lines are printed after editLibrary has returned. If
      // the write throws, no line claims a change.
      result = arrange(library);
    } catch (const ToolError& error) {
      // Puts the folder in front of errors from `arrange` and keeps their exit status; errors
      // editLibrary raises by itself pass through as they are.
      throw ToolError(folderPrefix(directory) + error.what(), error.exitStatus());
    }
    return library;
  });
  const std::string lead = std::string(kProgramName) + ": " + folderPrefix(directory);
  for (const std::string& note : result.notes) io.notes() << lead << "note: " << note << "\n";
  for (const std::string& line : result.changed) io.done() << lead << line << "\n";
  return 0;
}

// The limit is the format's, not this library's: in a library of 20 patches, 25 still passes here
// as long as maxPatchCount allows it, and the arranging function is the one that meets it.
int patchNumber(const std::string& command, const std::string& text) {
  const auto number = wholeNumber(text, 1, maxPatchCount);
  if (!number) {
    throw UsageError(command + ": a patch number is a whole number from 1 to " + std::to_string(maxPatchCount) +
                     ", not '" + escapedText(text) + "'");
  }
  return *number;
}

// FIRST or FIRST-LAST.
std::pair<int, int> patchRange(const std::string& command, const std::string& text) {
  // Both ends are included: "7" gives {7, 7} and "3-5" gives {3, 5}.
  if (text.find('-') == std::string::npos) {
    const int patch = patchNumber(command, text);
    return {patch, patch};
  }
  const auto range = wholeNumberRange(text, maxPatchCount);
  if (!range) {
    throw UsageError(command + ": patches are FIRST or FIRST-LAST, whole numbers from 1 to " +
                     std::to_string(maxPatchCount) + ", not '" + escapedText(text) + "'");
  }
  // Told apart from a malformed range so that "5-3" gets a message of its own; "4-4" passes as one
  // patch.
  if (range->second < range->first) {
    throw UsageError(command + ": in '" + escapedText(text) + "' the first patch comes after the last");
  }
  return *range;
}

// One FILE[:N] of add.
struct AddSource {
  // What was typed, without the :N where one was split off; kStandardInputName stands for standard
  // input.
  std::string file;
  int single = 0;  // N, from 1; 0 for all of the file's singles
};

// Splits at the last colon, and only when digits alone follow it: "bank.syx:3" gives {"bank.syx",
// 3}, while "C:\bank.syx" stays whole. A file that really is called "bank.syx:3" wins over the
// split reading.
AddSource addSource(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  std::error_code error;
  if (colon == std::string::npos || colon == 0 ||
      text.find_first_not_of("0123456789", colon + 1) != std::string::npos || colon + 1 == text.size() ||
      fs::exists(fs::u8path(text), error)) {
    return {text, 0};
  }
  // Only digits get this far, so a failure means a number out of range, such as :0. Refusing 0
  // here keeps it free to mean the whole file in AddSource.
  const auto n = wholeNumber(text.substr(colon + 1), 1, maxPatchCount);
  if (!n) throw UsageError("add: the singles of a file count from 1, not '" + escapedText(text) + "'");
  return {text.substr(0, colon), *n};
}

// The patches of another library, read as vorquill reads it, under its
// lock; refused as the library being changed is.
EditableLibrary otherLibrary(const std::string& directory, Io io) {
  refuseNoFolder(directory);
  prepareLibraryFolder(directory, io);
  const auto files = libraryFolderFiles(directory);
  // Declared outside the try block because the lock ends with that block: both files are read
  // under one lock, and the copies are parsed after it is gone.
  LibraryImage image;
  try {
    const auto lock = files->lockForReading();
    for (const std::string& name : {dataFileName, indexFileName}) {
      // Both names are checked before either file is read. A name that does not exist at all gets
      // the noLibrary error; one that exists but is not present as a file gets the missing-file
      // text instead.
      if (!files->isPresent(name)) {
        const std::string what = folderPrefix(directory) + MissingFileError(name).what();
        if (!files->exists(name)) throw noLibrary(directory, what);
        throw ToolError(what + "; nothing was changed");
      }
    }
    const auto read = [&](const std::string& name) {
      const auto file = files->open(name);
      return file->readAt(0, static_cast<std::size_t>(file->length()));
    };
    image = {read(dataFileName), read(indexFileName)};
  } catch (const ToolError&) {
    // Passed on unchanged: the errors thrown above already begin with the folder, which the next
    // handler would put in front again.
    throw;
  } catch (const std::runtime_error& error) {
    throw ToolError(folderPrefix(directory) + error.what() + "; nothing was changed");
  }
  return editableLibrary(image, folderPrefix(directory));
}

// move and swap: N M, and what they do with them.
int twoPatches(const std::string& command, Invocation& call, ArrangeResult (*arrange)(EditableLibrary&, int, int)) {
  const Parsed& parsed = call.parsed;
  // Both numbers are checked before the folder is looked at. movePatch and swapPatches share one
  // signature, so the two commands differ only in the function pointer and the name used in
  // messages.
  const int n = patchNumber(command, parsed.operands()[0]);
  const int m = patchNumber(command, parsed.operands()[1]);
  const std::string directory = libraryToChange(call);
  return change(directory, call.io, [&](EditableLibrary& library) { return arrange(library, n, m); });
}

}  // namespace

int renameCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const int patch = patchNumber("rename", parsed.operands()[0]);
  const std::string name = parsed.operands()[1];
  // An unusable name is a usage error, found before the library is opened.
  if (const std::string problem = nameProblem(name); !problem.empty()) throw UsageError("rename: " + problem);
  const std::string directory = libraryToChange(call);
  return change(directory, io, [&](EditableLibrary& library) { return renamePatch(library, patch, name); });
}

int moveCommand(Invocation& call) { return twoPatches("move", call, movePatch); }

int swapCommand(Invocation& call) { return twoPatches("swap", call, swapPatches); }

int removeCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const auto [first, last] = patchRange("remove", parsed.operands()[0]);
  const std::string directory = libraryToChange(call);
  // A C++17 lambda cannot capture structured bindings directly, so both ends are copied in through
  // init-captures.
  return change(directory, io, [&, first = first, last = last](EditableLibrary& library) {
    return removePatches(library, first, last);
  });
}

// Reads the sources into one builder, notes which of its patches were asked for, and opens the
// target library for change only once the whole input has passed.
int addCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const std::vector<std::string>& operands = parsed.operands();
  std::vector<AddSource> sources;
  for (const std::string& operand : operands) sources.push_back(addSource(operand));
  // Counted after the :N is split off, so "-:1 -:2" is refused as well: the second could not read
  // the same bytes again.
  if (std::count_if(sources.begin(), sources.end(),
                    [](const AddSource& source) { return source.file == kStandardInputName; }) > 1) {
    throw UsageError("add: standard input (-) can be read once; a file named - is ./-");
  }
  // 0 means no --at was given; patchNumber starts at 1, so no typed number can be mistaken for it.
  int at = 0;
  if (parsed.has("at")) at = patchNumber("add", parsed.value("at", ""));
  const std::string directory = libraryToChange(call);

  // Watches from before the first read and is handed to `change` below, so a stop asked for while
  // files are read still counts when the library is about to be written.
  const StopRequests stops;
  BuildOptions options;
  options.noteSameRecords = false;  // said below, by the library's numbers
  LibraryBuilder builder(options);
  // Which of the builder's patches to add: from, count.
  std::vector<std::pair<int, int>> taken;
  for (const AddSource& source : sources) {
    if (stops.requested()) throw Interrupted("interrupted; nothing was changed");
    const bool standardInput = source.file == kStandardInputName;
    const InputFile input = standardInput ? readStandardInputFile() : readInput(source.file);
    // A stop can end the wait for standard input early, so what came back is not added to the
    // builder.
    if (standardInput && stops.requested()) throw Interrupted("interrupted while reading stdin; nothing was changed");
    // The builder numbers patches across the sources, from 0. With 10 already in it and 4 found in
    // this file, the whole file is taken as {10, 4} and its single 3 as {12, 1}.
    const int before = builder.patchCount();
    for (const Notice& notice : builder.add(input)) printNotice(io, notice);
    const int found = builder.patchCount() - before;
    if (source.single == 0) {
      taken.emplace_back(before, found);
    } else if (source.single <= found) {
      taken.emplace_back(before + source.single - 1, 1);
    } else if (input.unreadable.empty()) {
      printNotice(io, {Notice::Kind::problem,
                       "holds " + std::to_string(found) + (found == 1 ? " single" : " singles") +
                           " a library takes, so no single " + std::to_string(source.single),
                       shownInputName(source.file)});
      throw ToolError("nothing was changed");
    }
  }
  // Checked after the loop so that the notices of the sources read come first. One problem in one
  // source stops the whole add.
  if (builder.problemCount() > 0) {
    throw ToolError(std::to_string(builder.problemCount()) + (builder.problemCount() == 1 ? " problem" : " problems") +
                    " above; nothing was changed");
  }
  if (builder.patchCount() == 0) throw ToolError("no K1 single was found in the input; nothing was changed");
  for (const Notice& notice : builder.sectionNotes()) printNotice(io, notice);
  // The positions in `taken` are the builder's, and they index this list, so it has to come from
  // the same builder with nothing dropped or reordered in between.
  const std::vector<LibraryPatch> built = patchesOf(builder.image());
  std::vector<LibraryPatch> adding;
  for (const auto& [from, count] : taken) {
    adding.insert(adding.end(), built.begin() + from, built.begin() + from + count);
  }
  return change(
      directory, io,
      [&](EditableLibrary& library) {
        // Worked out in the callback, where the library's size is known: without --at, a library
        // of 20 patches gets the new ones from 21 on.
        return insertPatches(library, adding, at == 0 ? static_cast<int>(library.patches.size()) + 1 : at);
      },
      &stops);
}

namespace {

// The name of the folder `path` names, as an index line shows it.
Bytes folderName(const std::string& path) {
  std::filesystem::path folder = std::filesystem::u8path(path).lexically_normal();
  // A trailing slash leaves an empty last part: "sets/live/" has no filename, so its parent
  // "sets/live" is taken and gives "live".
  if (!folder.has_filename()) folder = folder.parent_path();
  return fileNameAsCp437(folder.filename().u8string());
}

}  // namespace

int mergeCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const std::string directory = libraryToChange(call);
  std::vector<EditableLibrary> others;
  // The other libraries are read in full before the target is opened for change, so one that
  // cannot be read stops the merge with the target as it was. others[i] belongs to operand i,
  // which the loop below relies on.
  for (const std::string& other : parsed.operands()) others.push_back(otherLibrary(other, io));
  return change(directory, io, [&](EditableLibrary& library) {
    ArrangeResult all;
    // Each library is appended to what the one before it left, in the order typed. If one fails,
    // the earlier appends are lost with it, since the library is handed back only after the loop.
    for (std::size_t i = 0; i < others.size(); ++i) {
      ArrangeResult one =
          appendLibrary(library, others[i], escapedPath(parsed.operands()[i]), folderName(parsed.operands()[i]));
      all.changed.insert(all.changed.end(), one.changed.begin(), one.changed.end());
      all.notes.insert(all.notes.end(), one.notes.begin(), one.notes.end());
    }
    return all;
  });
}

int sortCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  if (!parsed.has("by")) throw UsageError("sort: --by name, --by section or --by volume says what to sort by");
  const std::string by = parsed.value("by", "");
  if (by != "name" && by != "section" && by != "volume") {
    throw UsageError("sort: --by takes 'name', 'section' or 'volume', not '" + escapedText(by) + "'");
  }
  // `by` has been checked to be one of the three, so the last branch can only be volume.
  const SortKey key = by == "name" ? SortKey::name : by == "section" ? SortKey::section : SortKey::volume;
  const std::string directory = libraryToChange(call);
  return change(directory, io, [&](EditableLibrary& library) { return sortPatches(library, key); });
}

int sectionCommand(Invocation& call) {
  const Parsed& parsed = call.parsed;
  Io io = call.io;
  const auto [first, last] = patchRange("section", parsed.operands()[0]);
  const std::string text = parsed.operands()[1];
  // Range and text are both checked before the folder is looked at; the init-captures below are
  // needed for the same reason as in removeCommand.
  if (const std::string problem = sectionProblem(text); !problem.empty()) throw UsageError("section: " + problem);
  const std::string directory = libraryToChange(call);
  return change(directory, io, [&, first = first, last = last](EditableLibrary& library) {
    return setSection(library, first, last, text);
  });
}

}  // namespace vorquill::tool
