#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "common/bytes.h"
#include "librarian/base/notice.h"
#include "librarian/content/library_image.h"
#include "librarian/import/input_file.h"

namespace vorquill::tool {

// The heading over the patch lines build writes: after the name, the slot
// of the dump a record came from and the file's name.
extern const char* const kBuildHeadingNames;

// Where a patch's 6-byte section field comes from.
enum class SectionBy {
  file,  // the input file's name without its extension; one of its own
         // for each file where several files' names begin alike
  bank,  // the bank of the location it came from, such as "IA"
  none,  // one section for all, BuildOptions::librarySection
};

struct BuildOptions {
  SectionBy sectionBy = SectionBy::file;
  Bytes librarySection;             // with SectionBy::none
  bool acceptBadChecksums = false;  // keep records whose checksum disagrees
  bool skipDuplicates = false;      // leave out records identical to one taken
  // Note a record identical to one taken; off where the patches go into a
  // library whose numbers the note could not give.
  bool noteSameRecords = true;
};

struct BuildResult {
  LibraryImage image;
  int patchCount = 0;
  int problemCount = 0;         // also those beyond the notices shown
  std::vector<Notice> notices;  // each with its input file
};

// A library of every single found in the inputs, in input order, with an
// index line per patch that names its source file and the slot its dump
// names. Records that cannot go into a library and unreadable files are
// left out with a problem; a record identical to one taken is noted (or
// left out with skipDuplicates). Patch lines and records keep one order, so
// that the n-th patch of a name sends the n-th record of it. Files are
// added one at a time, so that only one is held in memory.
//
// By file, a section is the file's name without extension, cut to 6. Where
// that is one for several files that gave patches ("strings-1.syx" to
// "strings-12.syx", or two "piano.syx" from two folders), each of those
// files gets a section of its own: the part of its name after what the
// names share, behind as much of that as fits ("strin1" to "stri12"), else
// the cut with a number ("pian~1", "pian~2"); none is another file's.
class LibraryBuilder {
 public:
  explicit LibraryBuilder(BuildOptions options);

  // Reads one file; returns its notices, each with the file's name, a few
  // at most. Throws ToolError for more singles than the program can load.
  std::vector<Notice> add(const InputFile& input);
  int patchCount() const { return patchCount_; }
  int problemCount() const { return problemCount_; }
  // The library's files; empty when no single was taken.
  LibraryImage image() const;
  // A note for each file whose section is not its name's cut, saying which
  // it is, once every file has been added.
  std::vector<Notice> sectionNotes() const;

 private:
  // A patch taken before, and where it came from.
  struct Earlier {
    int patch;
    Bytes source;  // file and location
  };
  // A file that gave patches, by file.
  struct FileTaken {
    std::string name;  // as given
    Bytes stem;
  };
  struct SectionPlan {
    std::vector<Bytes> sections;  // for each of files_; empty: the cut of its name
    std::vector<Notice> notes;
  };
  SectionPlan planSections() const;
  // Where in files_ the file of this name is, added when it is not there.
  std::size_t fileIndex(const std::string& name, const Bytes& stem);

  BuildOptions options_;
  int filesRead_ = 0;
  int patchCount_ = 0;
  int problemCount_ = 0;
  Bytes data_;
  std::vector<Bytes> lines_;
  std::vector<FileTaken> files_;
  std::vector<std::size_t> fileOfLine_;  // by file: the file of each line, in files_
  std::unordered_map<Bytes, Earlier> firstWithRecord_;
};

// All inputs through one LibraryBuilder, its section notes last.
BuildResult buildLibrary(const std::vector<InputFile>& inputs, const BuildOptions& options = {});

}  // namespace vorquill::tool
