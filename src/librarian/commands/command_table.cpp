/*
 * Holds the table of commands and derives from it the option specs for parsing, the overview, a
 * command's usage line and --help, and plain lists of names and options. optionsOf joins a
 * command's own options with the shared ones that its use of the K1 calls for; the specs, the
 * option list and the help column start from that joined list. The texts go through small helpers
 * that first build a label or synopsis and then break it into lines by kHelpWidth. The tables are
 * constant, so a new command or option is a change of data, not of code.
 */
#include "librarian/commands/command_table.h"

#include <algorithm>

#include "librarian/base/command_io.h"
#include "librarian/commands/commands.h"
#include "librarian/session/k1_session.h"

namespace vorquill::tool {
namespace {

// What every command that writes into a K1 takes.
const std::vector<Option> kWriteOptions = {
    {"pace", 0, "MS",
     "send each message in pieces of 16 bytes, at least MS\n"
     "milliseconds apart, for an interface that loses bytes\n"
     "of long messages (default 0: at the wire's rate)\n"},
    {"no-verify", 0, nullptr, "do not read back what was written\n"},
    {"no-history", 0, nullptr, "write without reading and keeping what was there\n"},
};

// What every command that talks to a K1 takes; the overview says so once.
const std::vector<Option> kK1Options = {
    {"midi", 0, "DEVICE",
     "the MIDI link to the K1, as vorquill takes it (also: the\n"
     "environment variable VORQUILL_MIDI); without either, the\n"
     "one MIDI device found, or of several the first at which a\n"
     "K1 answers, each asked in turn\n"},
    {"midi-in", 0, "IN", "in place of --midi: the K1's answers come in through IN\n"},
    {"midi-out", 0, "OUT",
     "and reach it through OUT, two devices, or the two ports\n"
     "of an interface that are not found as a pair\n"},
    {"channel", 0, "C",
     "the K1's MIDI channel, 1 to 16; without it the K1 is found\n"
     "first, as find does\n"},
};
// In the synopsis of a command with a K1 they stand for the four above.
const std::vector<const char*> kK1Synopsis = {"[--midi DEVICE]", "[--channel C]"};

// The folder of the commands that change a library in place, and their
// exit status.
const Option kLibraryToChange = {"library", 0, "DIR", "the library's folder (default: the current folder)\n"};
// Shared by commands such as rename, move, swap and merge. set and add carry texts of their own:
// set also counts values that were already as given as a success, and add also fails on a problem
// in a dump file. The line end at the close has to stay, since helpText puts nothing after this
// text.
const char* const kChangeExitStatus =
    "Exit status: 0 changed, 1 nothing changed (a library check finds a problem\n"
    "in, a patch it does not have) or a write error, 2 usage error.\n";

// What every command takes; --help is said in the overview alone.
const std::vector<Option> kEveryCommandsOptions = {
    {"quiet", 'q', nullptr, "only errors, and what the command prints as its result\n"},
    {"help", 'h', nullptr, ""},
};

// Goes out as it stands, without passing through wrapped, so its line breaks are kept by hand. It
// writes the program's name out, where usageText takes it from kProgramName; a new name has to be
// put in both. Its last line heads the first group of commands that overviewText appends.
const char* const kOverviewHead =
    "Usage: vorquill-library COMMAND [OPTIONS] [ARGUMENTS]\n"
    "       vorquill-library --list-midi | --help | --version\n"
    "\n"
    "Makes and inspects the patch libraries that Vorquill sends to a Kawai K1\n"
    "(k1Index.dat and k1Index.txt in one folder), and backs up, writes, restores\n"
    "and compares a K1's memory over MIDI.\n"
    "\n"
    "Commands:\n";
// Names --midi and --channel for the whole second group, which is what lets synopsisParts leave
// them out of the entries below it. The line end at its start makes the blank line between the two
// groups.
const char* const kOverviewK1Head = "\nCommands with a K1 (each also takes --midi DEVICE and --channel C):\n";
// The four commands named in the last sentence are the ones whose table entries carry kExitUsage
// after their exit status text. When a command gains or loses that value, this sentence has to
// follow. Like the head, the text is not wrapped by code.
const char* const kOverviewTail =
    "\n"
    "DIR is the library's folder, the current folder by default. An existing\n"
    "library or file is replaced only with --force.\n"
    "Every command takes -q, --quiet: then it prints only errors, and what it\n"
    "prints as its result (a listing, a sheet, the K1's channel): no notes, no\n"
    "progress, no line that says what it did.\n"
    "'vorquill-library COMMAND --help' tells more about a command.\n"
    "Exit status: 0 success, 1 problems found, 2 usage error, 130 interrupted. A\n"
    "write error (output that standard output or error did not take) gives 1,\n"
    "and 2 with check, diff, doctor and find, whose 1 is an answer.\n";

// The overview's lines under a command's synopsis.
constexpr std::size_t kOverviewIndent = 8;
// The name of a command stands after 2 blanks, its summary after 6 and the rest of a wrapped
// synopsis after 8, so that a continued synopsis cannot be taken for the summary.
constexpr std::size_t kSummaryIndent = 6;
// Where an option's help begins: two blanks after the longest option of
// its group, at column 21 at least; an option longer than 22 characters has
// its help on the lines below, at column 26.
constexpr std::size_t kHelpColumn = 21;
// The limit of 22 characters follows from this column: 26 less the two blanks before the label and
// the two after it. "--accept-bad-checksums" has just 22 and keeps its help beside it;
// "--section-by file|bank|none" has 27 and does not.
constexpr std::size_t kWideHelpColumn = 26;

// Decides who gets the K1 options and the help on MIDI devices. It holds for show and diff too,
// which may read a record from the K1 when an operand names one.
bool talksToK1(const Command& command) { return command.needs.k1 != K1Use::none; }
// Decides the group in the overview. It is narrower than talksToK1: a command with
// K1Use::forOperands, such as show, takes the K1 options but is listed among the commands of the
// first group, because it also works without a K1.
bool hasSession(const Command& command) {
  return command.needs.k1 == K1Use::session || command.needs.k1 == K1Use::writes;
}

// `head` and the parts after it, a blank before each, in lines of at most
// kHelpWidth; a line that wraps goes on at `indent`.
std::string wrapped(const std::string& head, const std::vector<std::string>& parts, std::size_t indent) {
  // Finished lines gather in text, while line is the one still being filled. Were kHelpWidth 30
  // and indent 8, the head "  dupes" (7) with "[--near K]" (10) would make 18 characters;
  // "[--library DIR]" (15) would bring it to 34, so it would start a new line after 8 blanks.
  std::string text;
  std::string line = head;
  for (const std::string& part : parts) {
    // The comparison with head keeps the first part on the head's line however long it is;
    // otherwise a long first operand would leave the command's name alone on a line. The 1 stands
    // for the blank before the part. A part is not broken up, so one that is too long by itself
    // still runs over.
    if (line != head && line.size() + 1 + part.size() > kHelpWidth) {
      text += line + "\n";
      line = std::string(indent, ' ') + part;
    } else {
      line += " " + part;
    }
  }
  // The last line is still open here, also when there were no parts. The result therefore ends
  // with one line end, which overviewEntry and helpText count on when they add what follows.
  return text + line + "\n";
}

// Gives an option as it stands in a usage line. The short form is preferred to save room, so
// --output with the letter o becomes "[-o DIR]", --force becomes "[--force]" and --library becomes
// "[--library DIR]".
std::string synopsisOf(const Option& option) {
  // A table entry can bring its own wording, as export does with "--to CODE": no brackets, because
  // that command cannot do without it. The text is taken whole, so the brackets, where they are
  // wanted, have to be in it.
  if (option.synopsis != nullptr) return option.synopsis;
  const std::string name = option.letter != 0 ? std::string("-") + option.letter : "--" + std::string(option.name);
  return "[" + name + (option.value != nullptr ? " " + std::string(option.value) : "") + "]";
}

// The synopsis after the command's name; `overview` leaves out the K1
// options that its heading names.
std::vector<std::string> synopsisParts(const Command& command, bool overview) {
  // The order here is the order on the usage line: operands or options first, as afterOptions
  // says, then the K1 options at the end. Each option is one element together with its value, so
  // that wrapped cannot put a line break between "--pace" and "MS".
  std::vector<std::string> parts;
  // An empty synopsis means that the command takes no operands. Both places that add it test for
  // that, since an empty part would leave a stray blank in the line.
  const std::string operands = command.operands.synopsis;
  if (!operands.empty() && !command.operands.afterOptions) parts.push_back(operands);
  for (const Option& option : command.options) parts.push_back(synopsisOf(option));
  // The write options are not in the command's own list, so they are added here from the shared
  // table, directly after its own ones and in the order that optionsOf uses.
  if (command.needs.k1 == K1Use::writes) {
    for (const Option& option : kWriteOptions) parts.push_back(synopsisOf(option));
  }
  if (!operands.empty() && command.operands.afterOptions) parts.push_back(operands);
  if (talksToK1(command)) {
    // The full synopsis shows two of the four K1 options; --midi-in and --midi-out are explained
    // in the option lines of --help alone.
    if (!overview) parts.insert(parts.end(), kK1Synopsis.begin(), kK1Synopsis.end());
    // Relies on "[--channel C]" being the last element of kK1Synopsis. An option appended to that
    // list would appear here in its place.
    if (overview && command.channelInOverview) parts.push_back(kK1Synopsis.back());
  }
  return parts;
}

// Gives the two parts of an overview entry: for dupes, "  dupes [--near K] [--library DIR]" and
// below it the summary after 6 blanks. The synopsis is wrapped to fit, the summary is not, so a
// summary in the table has to be short enough for one line.
std::string overviewEntry(const Command& command) {
  return wrapped("  " + std::string(command.name), synopsisParts(command, true), kOverviewIndent) +
         std::string(kSummaryIndent, ' ') + command.summary + "\n";
}

// Gives an option as the option lines show it, with both spellings: "-o, --output DIR", "-q,
// --quiet", or "--force" where there is no letter. helpColumnOf measures this same text, so a
// change of the label moves the help column with it.
std::string labelOf(const Option& option) {
  std::string label = option.letter != 0 ? std::string("-") + option.letter + ", " : "";
  label += "--" + std::string(option.name);
  if (option.value != nullptr) label += " " + std::string(option.value);
  return label;
}

// The column of the options' help in a command's --help: one for all its
// options, so that their help lines up.
std::size_t helpColumnOf(const std::vector<Option>& options) {
  // Starting at the least column gives short options a common place in different commands. For
  // send the widest label is "--midi-out OUT" with 14 characters, 18 with its blanks, so 21
  // stands. For history "--forget-before DATE" has 20, which makes 24.
  std::size_t column = kHelpColumn;
  for (const Option& option : options) {
    // Two blanks stand before the label, as optionLines writes them, and at least two are kept
    // between the label and its help.
    const std::size_t width = 2 + labelOf(option).size() + 2;
    if (width <= kWideHelpColumn) column = std::max(column, width);
    // One label that is too wide moves the whole command to the widest column, though its own help
    // goes below it. The order of the options does not matter: a later, narrower one cannot bring
    // the column back, because the line above takes the larger of the two.
    if (width > kWideHelpColumn) column = kWideHelpColumn;
  }
  return column;
}

// An option's help as the table breaks it into lines; where a line would
// not fit in kHelpWidth at `column`, its words wrapped anew to fit.
std::string helpFitted(const std::string& help, std::size_t column) {
  // The room that is left for help beside the labels. The column has to be smaller than
  // kHelpWidth, since the subtraction is on unsigned numbers and would give a huge width instead
  // of a negative one.
  const std::size_t width = kHelpWidth - column;
  std::vector<std::string> words;
  // One pass both measures the lines and collects the words, although the words are used only when
  // some line turns out too long. Were the width 10, "one two\nthree four five" would fail on its
  // second line of 15 and come out as "one two", "three four" and "five".
  bool fits = true;
  for (std::size_t start = 0; start < help.size();) {
    // find gives npos where no line end follows, and min turns that into the end of the text. A
    // help text without a closing line end therefore has its last line measured as well.
    const std::size_t end = std::min(help.find('\n', start), help.size());
    // Once a line has been too long this stays false, whatever the lines after it measure.
    fits = fits && end - start <= width;
    for (std::size_t word = start; word < end;) {
      const std::size_t blank = std::min(help.find(' ', word), end);
      // Blanks in a row, or at the start of a line, give an empty stretch that is not a word.
      // Rewrapped help therefore has single blanks, and any indentation in it is lost.
      if (blank > word) words.push_back(help.substr(word, blank - word));
      word = blank + 1;
    }
    start = end + 1;
  }
  // Help that fits keeps the table's own line breaks, which may have been set where the sense asks
  // for them. Otherwise the whole text is filled anew, not just the line that was too long, and
  // the old breaks are gone. Empty help also leaves here, unchanged.
  if (fits) return help;
  std::string text;
  std::string line;
  for (const std::string& word : words) {
    // An empty line takes a word of whatever length, so a word wider than the room stands alone
    // and runs over instead of being cut. A line that comes out at exactly the width is kept.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return text + line + "\n";
}

// The lines of --help for `options`, each option's help lines indented to
// `column`.
std::string optionLines(const std::vector<Option>& options, std::size_t column) {
  // The label starts the first line of an option, and further help lines begin with an empty
  // string that is padded to the column. Both cases go through the same loop below, with line
  // holding what the next output line already has.
  std::string text;
  for (const Option& option : options) {
    // The overview alone tells of --help. The option stays in kEveryCommandsOptions all the same,
    // because the parser's specs and optionList are made from that table.
    if (option.name == std::string("help")) continue;
    std::string line = "  " + labelOf(option);
    const std::string help = helpFitted(option.help, column);
    std::size_t start = 0;
    while (start < help.size()) {
      const std::size_t end = help.find('\n', start);
      // A label that leaves less than two blanks before the column gets a line to itself. In
      // build's help the column is 26: "--section-by file|bank|none" makes a line of 29, so its
      // help starts below, while "--accept-bad-checksums" makes 24 and just fits. After the first
      // help line the string is empty, and the test fails.
      if (line.size() + 2 > column) {
        text += line + "\n";
        line.clear();
      }
      // Pads with blanks up to the column: "  -q, --quiet" is 13 long and gets 8 more at column
      // 21. resize would cut a longer string, which is why the test above has to come first.
      line.resize(column, ' ');
      text += line + help.substr(start, end - start) + "\n";
      line.clear();
      // When no line end was found, the rest of the text has just been written, and start moves to
      // the end to stop the loop. Adding 1 to npos would give 0 and begin the text again.
      start = end == std::string::npos ? help.size() : end + 1;
    }
    // Reached with a label still in hand when an option has no help text, since the loop above did
    // not run. Without this the option would be missing from the list.
    if (!line.empty()) text += line + "\n";
  }
  return text;
}

// Writes one line per spelling, long form first, with the value's name after both: "--output DIR"
// and then "-o DIR". Unlike labelOf it has no indentation and no comma, so that a line holds a
// single spelling and can be read by a program.
void addLine(std::string& text, const Option& option) {
  const std::string value = option.value != nullptr ? " " + std::string(option.value) : "";
  text += "--" + std::string(option.name) + value + "\n";
  if (option.letter != 0) text += std::string("-") + option.letter + value + "\n";
}

}  // namespace

// An entry lists its own options only; the write, K1 and common options come in through optionsOf.
// export has a --channel of its own and audition its own --pace and --no-verify, which works
// because export has K1Use::none and audition K1Use::session. Raising their use of the K1 would
// bring in the shared option of the same name as well, and it would be there twice. Descriptions
// and exit status texts are printed with the line breaks they have here and need a line end at the
// close; summaries take none.
const std::vector<Command>& commandTable() {
  // Built at the first call and kept until the program ends, so references and pointers into it,
  // such as those commandNamed gives out, stay good. The order of the entries is what users see:
  // commandList follows it as it is, and overviewText follows it within each of its two groups.
  static const std::vector<Command> table = {
      {"build",
       buildCommand,
       "make a library of the K1 singles in SysEx dump files and MIDI files",
       {"FILE ...", "name at least one SysEx file (FILE.syx or FILE.mid)", true},
       {
           {"output", 'o', "DIR",
            "write the library into DIR (default: the current\n"
            "folder; made if missing)\n"},
           {"force", 0, nullptr, "replace a library that DIR already holds\n"},
           {"section-by", 0, "file|bank|none",
            "the section of each patch: the input file's name\n"
            "without extension, cut to 6 (default; files whose\n"
            "names begin alike get sections apart, each with a\n"
            "note), the bank it was dumped from (IA to eD), or\n"
            "one section named after DIR\n"},
           {"accept-bad-checksums", 0, nullptr,
            "keep records whose checksum is wrong, each with a\n"
            "warning (Vorquill sends them with the right one)\n"},
           {"skip-duplicates", 0, nullptr, "leave out records the same as one taken before\n"},
       },
       {Folder::update, K1Use::none},
       "Makes k1Index.dat and k1Index.txt from the K1 singles in the files:\n"
       "one-program single dumps (97 bytes) and single block dumps (2825 bytes,\n"
       "32 singles), any number of each in a file, with or without other bytes\n"
       "between them (.syx files, sets of blocks, captures), or the SysEx events of\n"
       "a Standard MIDI File (.mid, told by its content). Multis, other messages and\n"
       "other instruments' dumps are skipped with a note, as are bytes outside whole\n"
       "messages (one note a file). A record with a wrong checksum, a byte of 0x80 or\n"
       "more, or a control byte in its name is reported and left out. The patches\n"
       "keep the order of the files and of the records in them; the slot a dump\n"
       "names is only noted in the index. A record the same in all 87 bytes as one\n"
       "taken before is noted; different records that share a name are all kept,\n"
       "and the n-th patch of a name sends the n-th record of it. A file gives a\n"
       "few lines at most, then one that counts the rest. FILE - is standard input\n"
       "(a pipe or a redirected file, named stdin in the index); a file named - is\n"
       "./-.\n",
       "Exit status: 0 every single taken or skipped by these rules, 1 a record or\n"
       "file left out as bad, nothing written, or a write error, 2 usage error.\n"},
      {"check",
       checkCommand,
       "find what would stop Vorquill loading the library or sending a patch",
       {"[DIR]", "name one library folder at most", true},
       {},
       {Folder::update, K1Use::none},
       "Loads the library in DIR (default: the current folder) as Vorquill does and\n"
       "reports, one line each: a missing file, the margin and consistency refusals,\n"
       "a data file too long for 32767 patches, an incomplete last record, index\n"
       "names in no data record, more patch lines of a name than records of it,\n"
       "control bytes in the index text (in a line's free text too) or lines of\n"
       "another length, and record bytes of 0x80 or more. Records identical in all\n"
       "87 bytes are noted, and so are records of one name that differ, with the\n"
       "patch that sends each: the n-th patch of a name sends the n-th record of it.\n"
       "Records whose values lie outside the K1's ranges (damaged, or another\n"
       "instrument's) are noted with the fields. Notes do not change the exit\n"
       "status: a library that build wrote has no problem here.\n",
       "Exit status: 0 nothing wrong, 1 problems found, 2 usage error or a write\n"
       "error.\n",
       kExitUsage},
      {"list",
       listCommand,
       "show every patch with its volume, poly mode and number of sources",
       {"[DIR]", "name one library folder at most", true},
       {
           {"format", 0, "text|csv|json",
            "aligned columns (default); or, with the location\n"
            "the patch came from when its index line names one,\n"
            "the same columns as CSV with a header row, for\n"
            "spreadsheets, or a JSON array of one object per\n"
            "patch (number, section, name, volume, mode,\n"
            "sources, location)\n"},
       },
       {Folder::read, K1Use::none},
       "Shows number, section and name of every patch of the library in DIR\n"
       "(default: the current folder), with the volume, poly mode and number of\n"
       "sources of the record that Vorquill would send for it, or why the K1 could\n"
       "not take that record: no record of the name, an incomplete one, or a byte\n"
       "of 0x80 or more.\n",
       "Exit status: 0 every patch can be sent, 1 the library cannot be loaded, a\n"
       "patch cannot be sent, or a write error, 2 usage error.\n"},
      {"show",
       showCommand,
       "print every parameter of patches, of the records in files, or of the K1's",
       {"SPEC ...", "name what to show: N, FIRST-LAST, FILE, FILE:N or k1:CODE"},
       {
           {"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
           {"format", 0, "text|json",
            "the owner's sheets (default), or a JSON array of one\n"
            "object per record, its members as the manual page\n"
            "lists them\n"},
       },
       {Folder::none, K1Use::forOperands},
       "Prints every parameter of each single and multi that a SPEC names, as the\n"
       "K1 shows it: a sheet of 79 columns for each, the sources S1-S4 (or the\n"
       "eight sections) side by side. SPEC is one of:\n"
       "  N, FIRST-LAST   patches of the library: the record that each one sends\n"
       "  FILE            every single and multi in a SysEx file (a backup's\n"
       "                  k1-backup.syx, a block, a set) or a Standard MIDI File\n"
       "  FILE:N          its N-th record, counting singles and multis from 1\n"
       "  k1:CODE         read from the K1 with a one-program dump request: a single\n"
       "                  IA1 to eD8, a multi MA1 to MD8, or a card's multi EMA1 to\n"
       "                  EMD8\n"
       "A file named like a number, or beginning with k1:, is written ./NAME.\n"
       "What cannot be shown (a patch in no data record, an incomplete record, a\n"
       "damaged dump) is said on stderr, and the others are shown all the same.\n",
       "Exit status: 0 all shown, 1 something could not be shown or a write error,\n"
       "2 usage error, 130 interrupted.\n"},
      {"diff",
       diffCommand,
       "print the parameters that differ between two singles or two multis",
       {"SPEC SPEC", "name two records to compare, SPEC SPEC"},
       {
           {"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
       },
       {Folder::none, K1Use::forOperands},
       "Prints the parameters that differ between two singles or two multis, a\n"
       "line each, from the first to the second: \"S2 envelope attack: 12 -> 30\",\n"
       "\"name: 'Fretless 1' -> 'Fretless X'\". Each SPEC names one record, as show\n"
       "takes it: a patch N of the library, FILE (a file of one record), FILE:N or\n"
       "k1:CODE. Records that are the same in every byte print nothing.\n"
       "\n"
       "Two records whose names alone differ are the same sound: the name line is\n"
       "printed, and the exit status is 0.\n",
       "Exit status, as diff's: 0 the same sound, 1 different sounds, 2 usage error,\n"
       "a record that cannot be read, a single against a multi, or a write error;\n"
       "130 interrupted.\n",
       kExitUsage},
      {"export",
       exportCommand,
       "write the dump that Vorquill would send for patch N, for any SysEx sender",
       {"N", "name one patch number N"},
       {
           {"to", 0, "CODE",
            "the K1 location: IA1 to ID8, iA1 to iD8, EA1 to ED8,\n"
            "eA1 to eD8 (the bank letter in either case)\n",
            "--to CODE"},
           {"channel", 0, "C", "the MIDI channel, 1 to 16 (default 1)\n"},
           {"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
           {"force", 0, nullptr, "replace FILE if it exists\n"},
           {"output", 'o', "FILE",
            "the file to write; - writes the dump to standard output\n"
            "(a pipe or a file, not a terminal), and the line that\n"
            "says so to standard error\n",
            "-o FILE.syx"},
       },
       {Folder::read, K1Use::none},
       "Writes the one-program dump that Vorquill would send for patch N to the K1\n"
       "location CODE on MIDI channel C, so that any SysEx sender can send it. A\n"
       "patch that 'send' refuses is refused too, and nothing is written: one in no\n"
       "record of k1Index.dat, an incomplete record, or a byte of 0x80 or more,\n"
       "which the K1 would take as a MIDI command.\n",
       "Exit status: 0 written, 1 the patch cannot be sent, FILE not written, or a\n"
       "write error, 2 usage error.\n"},
      {"sample",
       sampleCommand,
       "write a sample library of N (default 64, at most 32767) K1 singles",
       {},
       {
           {"output", 'o', "DIR", "write the library into DIR (made if missing)\n"},
           {"count", 0, "N", "the number of patches\n"},
           {"force", 0, nullptr, "replace a library that DIR already holds\n"},
       },
       {Folder::update, K1Use::none},
       "Writes a sample library of N (default 64, at most 32767) plausible K1\n"
       "singles in several sections into DIR (default: the current folder).\n",
       "Exit status: 0 written, 1 not written or a write error, 2 usage error.\n"},
      // They change a library in place, through editLibrary.
      {"rename",
       renameCommand,
       "rename patch N, in its index line and its record together",
       {"N NAME", "name a patch number N and its new NAME"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Renames patch N: its index line's name and its record's 10 name bytes\n"
       "change together, NAME padded with blanks (1 to 10 printable ASCII\n"
       "characters). A name another patch has is taken, with a note: each line\n"
       "still sends its own record. Like every command that changes a library, it\n"
       "writes both files as one (a run cut off at any moment leaves the old\n"
       "library or the new one), refuses a library that check finds a problem in,\n"
       "and says what it changed.\n",
       kChangeExitStatus},
      {"set",
       setCommand,
       "change parameters of patch N by show's JSON names: volume=80 s1.wave=238",
       {"N PARAM=VALUE ...", "name patch N and at least one PARAM=VALUE, such as volume=80 or s1.wave=238"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Changes parameters of patch N (an index line number) in the record it\n"
       "sends, and prints each change, old -> new. A PARAM is named as show's JSON\n"
       "names it: a common one alone (volume, poly_mode, vibrato_speed), a\n"
       "source's with s1. to s4. before it (s1.wave, s2.level, s3.key_track). A\n"
       "VALUE is in the units show prints: volume 1 to 100, a depth -50 to +50, a\n"
       "wave 1 to 256 or its name (s1.wave=\"VOICE LOOP\"), a choice by its name\n"
       "(poly_mode=POLY2), a switch on or off, a fixed key as a note number or\n"
       "name (60 is C3). A source's coarse tune needs its key track on, its fixed\n"
       "key off: they are one byte. Every assignment is checked before anything\n"
       "is written; one that cannot be made is refused with what the parameter\n"
       "takes, and the library is left as it was. The name is changed with\n"
       "'vorquill-library rename'. A library that check finds a problem in is\n"
       "refused. The poly mode, sources and volume that sample and backup write\n"
       "in a patch line follow the record, where the line holds what they wrote.\n",
       "Exit status: 0 changed (or every value already as given), 1 the library or\n"
       "the patch cannot be changed (nothing is written) or a write error, 2 usage\n"
       "error.\n"},
      {"move",
       moveCommand,
       "move patch N so that it becomes patch M",
       {"N M", "name the patch N to move and its new number M"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Moves patch N so that it becomes patch M; the patches between move up or\n"
       "down by one. Each line keeps its record; the numbers at the start of the\n"
       "lines follow their places.\n",
       kChangeExitStatus},
      {"swap",
       swapCommand,
       "swap patches N and M",
       {"N M", "name the two patches N and M to swap"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Swaps patches N and M, each with its record.\n",
       kChangeExitStatus},
      {"remove",
       removeCommand,
       "remove patches FIRST to LAST (or one), and their records",
       {"FIRST[-LAST]", "name the patches to remove, FIRST or FIRST-LAST"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Removes patch FIRST, or patches FIRST to LAST, and their records; the\n"
       "patches after them move up.\n",
       kChangeExitStatus},
      {"add",
       addCommand,
       "add the K1 singles of dump files, or one of them, to the library",
       {"FILE[:N] ...", "name at least one SysEx file (FILE.syx, FILE.syx:N or FILE.mid)"},
       {
           {"at", 0, "M", "put them before patch M (default: after the last)\n"},
           kLibraryToChange,
       },
       {Folder::update, K1Use::none},
       "Adds the K1 singles of SysEx dump files and MIDI files, read as build reads\n"
       "them, with index lines as build writes them, or in a library laid out as\n"
       "sample and backup lay theirs out, with the mode, sources and volume of\n"
       "each record; FILE:N adds only the N-th single of FILE (from 1), and FILE -\n"
       "is standard input (a file named - is ./-). A record with a wrong checksum,\n"
       "a byte of 0x80 or more or a control byte in its name, or a file that\n"
       "cannot be read, is reported, and then nothing is added. A single the same\n"
       "in all 87 bytes as a patch of the library is added with a note.\n",
       "Exit status: 0 added, 1 nothing added (a problem in a file, a library check\n"
       "finds a problem in) or a write error, 2 usage error.\n"},
      {"merge",
       mergeCommand,
       "append the patches of other libraries to the library",
       {"DIR ...", "name at least one library folder DIR to take patches from"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Appends the patches of the libraries in the folders DIR, in order, their\n"
       "index lines as they are there (section, name and free text) and each with\n"
       "the record it sends there. Into a library laid out as build, sample or\n"
       "backup lay theirs out, a line laid out otherwise takes that layout: the\n"
       "mode, sources and volume of its record, or build's with DIR's name as the\n"
       "file it came from. A library that check finds a problem in is refused, and\n"
       "then nothing is added.\n",
       kChangeExitStatus},
      {"sort",
       sortCommand,
       "put the patches in order of their names, sections or volumes",
       {},
       {
           {"by", 0, "name|section|volume", "what to put them in order by\n", "--by name|section|volume"},
           kLibraryToChange,
       },
       {Folder::update, K1Use::none},
       "Puts the patches in order of their names (case does not count), their\n"
       "sections, or their volumes (quietest first); patches that are equal by it\n"
       "keep their order.\n",
       kChangeExitStatus},
      {"section",
       sectionCommand,
       "set the section (6 characters) of patches FIRST to LAST (or one)",
       {"FIRST[-LAST] TEXT", "name the patches, FIRST or FIRST-LAST, and the section TEXT"},
       {kLibraryToChange},
       {Folder::update, K1Use::none},
       "Sets the section of patch FIRST, or of patches FIRST to LAST, to TEXT (up to\n"
       "6 printable ASCII characters, padded with blanks). Neighbouring patches of\n"
       "one section are what Vorquill's PgUp and PgDn go by.\n",
       kChangeExitStatus},
      {"dupes",
       dupesCommand,
       "list the patches that hold the same sound (--near K: nearly the same)",
       {},
       {{"near", 0, "K",
         "also list the pairs of sounds that differ in at most K\n"
         "parameters (1 to 10), named as show's JSON names them:\n"
         "\"differs only in: s1.level, s2.level\"; the larger K,\n"
         "the longer it takes on a library of many close sounds\n"},
        kLibraryToChange},
       {Folder::read, K1Use::none},
       "Lists the patches of the library whose records hold the same sound: every\n"
       "parameter equal, whatever their names and the bits that no parameter\n"
       "uses. A source's coarse tune counts only with its key track on and its\n"
       "fixed key only with it off: they are one byte, read by the key track.\n"
       "Patch numbers are index line numbers. Nothing is removed ('remove' does\n"
       "that).\n",
       "Exit status: 0 listed (duplicates or none), 1 the library cannot be read or\n"
       "a write error, 2 usage error.\n"},
      {"find",
       findCommand,
       "find the K1's MIDI channel with the machine ID request",
       {},
       {},
       {Folder::none, K1Use::session},
       "Sends the K1's machine ID request on all 16 MIDI channels at once, and\n"
       "prints a line for each channel on which a K1 answers; with --channel only\n"
       "that channel is asked, and when no K1 answers there all 16 are, to name\n"
       "the channel where one did. It takes about a third of a second.\n",
       "Exit status: 0 a K1 answered, 1 none did, 2 usage error or a write error,\n"
       "130 interrupted.\n",
       kExitUsage,
       true},
      {"backup",
       backupCommand,
       "save the K1's singles as a library, and every block as k1-backup.syx",
       {},
       {
           {"output", 'o', "DIR", "the folder to write into (made if missing)\n", "-o DIR"},
           {"card", 0, nullptr, "the card's singles and multis too\n"},
           {"force", 0, nullptr, "replace a library or backup file that DIR holds\n"},
       },
       {Folder::update, K1Use::session},
       "Asks the K1 for its internal singles and multis with block dump requests,\n"
       "and with --card for the card's too, and writes into DIR:\n"
       "  k1Index.dat, k1Index.txt  a library of the 64 singles (128 with --card) in\n"
       "                            location order IA1..iD8 (then EA1..eD8), one\n"
       "                            section per bank of eight: IA, IB, ... eD\n"
       "  k1-backup.syx             every block exactly as received, multis included;\n"
       "                            'vorquill-library restore' sends it back\n"
       "Every record's checksum is checked, and a bad block is asked for again, twice\n"
       "at most. When a block does not come whole (a K1 without a card may not answer\n"
       "for it at all), the blocks before it are written all the same, what is\n"
       "missing is named, with exit status 1, and the older backup it replaces is\n"
       "kept as k1-backup.syx.previous: for each bank the block of the newest older\n"
       "backup that had it whole, so that no number of backups that lack banks loses\n"
       "one. The folder is found to take the files before the K1 is read.\n",
       "Exit status: 0 written, 1 not written, not all read, or a write error, 2\n"
       "usage error, 130 interrupted.\n"},
      {"send",
       sendCommand,
       "write patches of a library into the K1 from location CODE on",
       {"FIRST[-LAST]", "name the patches, FIRST or FIRST-LAST"},
       {
           {"to", 0, "CODE",
            "the first K1 location: IA1 to ID8, iA1 to iD8, EA1 to\n"
            "ED8, eA1 to eD8 (the bank letter in either case)\n",
            "--to CODE"},
           {"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
       },
       {Folder::read, K1Use::writes},
       "Writes patches FIRST to LAST of the library (FIRST alone: one patch) into\n"
       "consecutive K1 locations from CODE, in the order of the location prompt's\n"
       "Right arrow: IA1 ... ID8, iA1 ... iD8, EA1 ... ED8, eA1 ... eD8. Each whole\n"
       "bank (32 patches to IA1, iA1, EA1 or eA1 on) goes as one block dump, every\n"
       "other location as a one-program dump. Each dump waits for the K1's answer;\n"
       "any answer but write complete, or none, stops the run at once, and what was\n"
       "written and what was not is listed. Before the first dump a program change\n"
       "selects a location that is not written (a multi when the run writes every\n"
       "single's number), and the K1 is given 150 ms; after the last dump, one\n"
       "selects CODE, so that the new sound is what plays.\n"
       "\n"
       "Before the first dump, what the locations hold is read (a block dump request\n"
       "for a whole bank, one-program requests for the rest) and kept in the history\n"
       "with what is written, on disk before the first byte goes out: undo puts it\n"
       "back. When it cannot be read, nothing is written. After the last dump the\n"
       "locations are read back and compared byte for byte with what was sent; one\n"
       "that differs is written once more, paced (30 ms without --pace), and read\n"
       "again, and what still differs is reported as written but not verified. A\n"
       "run that stops early reads back what it wrote before it stopped.\n"
       "\n"
       "A range that would run past eD8 is refused, and so is a patch that the K1\n"
       "could not take (in no record of k1Index.dat, an incomplete record, a byte\n"
       "of 0x80 or more), before anything is sent.\n",
       "Exit status: 0 all written (and verified), 1 not all written, not verified\n"
       "or a write error, 2 usage error, 130 interrupted.\n"},
      {"restore",
       restoreCommand,
       "send the dumps of SysEx files, such as a backup's, back where they belong",
       {"FILE.syx ...", "name at least one SysEx file"},
       {},
       {Folder::none, K1Use::writes},
       "Sends every single, multi and block dump in the files to the K1, each to the\n"
       "memory and location it names, on the K1's channel whatever channel it was\n"
       "made on: the way back from a backup's k1-backup.syx. Each dump waits for the\n"
       "K1's answer; any answer but write complete, or none, stops the run at once,\n"
       "and what was restored and what was not is listed. Messages that are not K1\n"
       "dumps are skipped with a note; a damaged dump (cut off, a wrong checksum)\n"
       "stops the run before anything is sent. Program changes frame the dumps as\n"
       "send's do, and what the dumps write over is kept in the history first, and\n"
       "what they wrote read back, as send does.\n",
       "Exit status: 0 all restored (and verified), 1 not all restored, not verified\n"
       "or a write error, 2 usage error, 130 interrupted.\n"},
      {"compare",
       compareCommand,
       "show which of the K1's singles the library holds (--detail: what differs)",
       {},
       {
           {"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
           {"card", 0, nullptr, "the card's singles too\n"},
           {"detail", 0, nullptr, "the parameters that differ, under each location\n"},
       },
       {Folder::read, K1Use::session},
       "Reads the K1's singles as backup does, writes nothing, and prints a line\n"
       "per location: its code, the K1's name for it, and the number of the patch\n"
       "of the library whose 87 bytes are the same, or \"-\" for none. A summary\n"
       "line follows. When a bank does not come whole (a K1 without a card may not\n"
       "answer for it at all), the banks before it are compared, and what is missing\n"
       "is named, with exit status 1.\n"
       "\n"
       "With --detail, each location whose single differs from the library's patch\n"
       "for that location is followed by the parameters that differ, from the patch\n"
       "to the K1 (\"S2 envelope attack: 16 -> 30\"): what was changed on the K1\n"
       "since a backup. The patch for a location is the first whose index line\n"
       "names it, as a backup's lines do; where none does, the first patch of the\n"
       "K1's name for it.\n",
       "Exit status: 0 compared, 1 the library or the K1 could not be read, not all\n"
       "of the K1, or a write error, 2 usage error, 130 interrupted.\n"},
      {"doctor",
       doctorCommand,
       "check the link to the K1 step by step, and say what to do about a fault",
       {},
       {
           {"write-test", 0, nullptr,
            "also write IA1 (and EA1 with a card in) back with the very\n"
            "bytes just read from it, which changes nothing, and read\n"
            "it again: whether memory protect is on for the internal\n"
            "memory and for the card\n"},
       },
       {Folder::none, K1Use::session},
       "Checks the link to the K1 step by step, and says each result on a line of\n"
       "its own, with what to do about it:\n"
       "  - the MIDI device opens (or how to be allowed to open it);\n"
       "  - a K1 answers the machine ID request, and on which channel;\n"
       "  - a one-program request for IA1 comes back with a right checksum: the\n"
       "    K1's MIDI exclusive receive and send work;\n"
       "  - the time the K1 takes to answer;\n"
       "  - the singles IA1-ID8, read twice, come back the same: the cable and the\n"
       "    interface are clean (else how many bytes differed, and what to try);\n"
       "  - whether a card is in the K1.\n"
       "It writes nothing, unless --write-test is given.\n",
       "Exit status: 0 every check passed, 1 one failed, 2 usage error or a write\n"
       "error, 130 interrupted.\n",
       kExitUsage},
      {"undo",
       undoCommand,
       "write back what an entry wrote over (default: newest not undone, no undo)",
       {"[ID]", "name one history entry at most"},
       {
           {"force", 0, nullptr,
            "write over locations that no longer hold what the entry\n"
            "wrote\n"},
       },
       {Folder::none, K1Use::writes},
       "Writes back what a history entry wrote over (its \"before\" image), to the\n"
       "locations it came from and no others, on the entry's MIDI channel unless\n"
       "--channel says otherwise. Without ID it takes the newest entry that is\n"
       "neither undone nor an undo, so that undo after undo steps further back; an\n"
       "undo is an entry too, and 'undo ID' of it writes its entry's sounds again.\n"
       "First the locations are read: when one no longer holds what the entry wrote\n"
       "(or what was there before it), because it was changed on the K1 or by\n"
       "another run since, or never took a write that was not verified, undo writes\n"
       "nothing and names the locations that differ, unless --force. The writes go\n"
       "as send's do, and are kept in the history themselves, then read back.\n",
       "Exit status: 0 written back (and verified), 1 nothing or not all written\n"
       "back, or not verified, 2 usage error, 130 interrupted.\n"},
      {"audition",
       auditionCommand,
       "play patches in turn in one slot, then keep one or put the slot back",
       {"SPEC ...", "name the patches to play: N, FIRST-LAST, FILE, FILE:N or k1:CODE"},
       {
           {"slot", 0, "CODE", "the location the patches play in (default iD8)\n"},
           {"library", 0, "DIR", "the library's folder (default: the current folder)\n"},
           {"pace", 0, "MS",
            "send each message in pieces of 16 bytes, at least MS\n"
            "milliseconds apart (default 0: at the wire's rate)\n"},
           {"no-verify", 0, nullptr, "do not read back the slot's sound once it is put back\n"},
       },
       {Folder::none, K1Use::session},
       "Plays the singles that the SPECs name (as show takes them: N, FIRST-LAST,\n"
       "FILE, FILE:N, k1:CODE) one at a time in one K1 location, the slot, without\n"
       "losing what it holds: the slot's own sound is read and kept in the history\n"
       "first, then the first patch is written there and selected, so that it is\n"
       "what plays. A line for each patch says its number, its name and the slot.\n"
       "Keys:\n"
       "  Enter, Right   the next patch\n"
       "  Left           the previous patch\n"
       "  k              keep the patch in the slot, and end\n"
       "  q, Esc         put the slot's own sound back, and end\n"
       "Every other way out (Ctrl-C, the terminal closed, the keys ending, an error)\n"
       "puts the slot's sound back too; after a kill, history shows the audition as\n"
       "not finished, and 'vorquill-library undo' puts the slot back. When the K1\n"
       "refuses the first patch (memory protect), the slot keeps its own sound:\n"
       "nothing is put back, and no entry is kept.\n",
       "Exit status: 0 a patch kept or the slot put back (also when the keys end),\n"
       "1 the slot could not be read, written or put back, 2 usage error, 130\n"
       "interrupted (the slot put back).\n"},
      {"history",
       historyCommand,
       "list what send, restore, undo and audition wrote over, newest first",
       {},
       {
           {"format", 0, "text|json",
            "lines to read (default), or a JSON array of one\n"
            "object per entry: id, time (UTC), command, channel,\n"
            "locations, names, state, verified, undone, undone_by,\n"
            "undoes, finished\n"},
           {"forget-before", 0, "DATE",
            "remove the entries from before DATE (YYYY-MM-DD, the\n"
            "start of that day in local time) and say what is\n"
            "left; an entry of a run that never ended (a send\n"
            "cut off, an audition not finished) stays, named,\n"
            "until it is undone\n"},
       },
       {Folder::none, K1Use::none},
       "Lists what send, restore, undo and audition wrote over in the K1, newest\n"
       "first: for each entry its number, the time, the command, the MIDI channel,\n"
       "the locations, whether what was written was read back and verified, and\n"
       "whether it was undone, then a line for each location with its name before\n"
       "and after. A last line gives the number of entries, their size and the\n"
       "folder they are in: $XDG_STATE_HOME/vorquill (~/.local/state/vorquill\n"
       "without it) on Linux, %LOCALAPPDATA%\\Vorquill on Windows. Each entry keeps\n"
       "both images as plain SysEx files there, NNNNNN-before.syx and\n"
       "NNNNNN-after.syx, which restore takes as any dump file. An entry's number\n"
       "is never given to another, also once it is forgotten.\n",
       "Exit status: 0 listed, 1 an entry is damaged or the history cannot be read,\n"
       "2 usage error.\n"},
  };
  return table;
}

// Looks for the exact name, with case counting and no abbreviations, and gives null when there is
// none, which the caller has to test for. The pointer leads into the table itself and must not be
// freed.
const Command* commandNamed(const std::string& name) {
  for (const Command& command : commandTable()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// The full set of options that a command takes, in the order in which --help prints them: its own,
// those for writing, those for the K1, and those of every command. helpText prints the same four
// groups one by one, so a new group has to be added in both places or it would be accepted without
// being explained.
std::vector<Option> optionsOf(const Command& command) {
  std::vector<Option> options = command.options;
  // K1Use::writes counts as talking to the K1 too, so a command such as send gets the three write
  // options here and the four K1 options below.
  if (command.needs.k1 == K1Use::writes) options.insert(options.end(), kWriteOptions.begin(), kWriteOptions.end());
  if (talksToK1(command)) options.insert(options.end(), kK1Options.begin(), kK1Options.end());
  // Added without a condition, so --quiet and --help need no mention in a table entry. An entry
  // that lists one of them itself would have it twice.
  options.insert(options.end(), kEveryCommandsOptions.begin(), kEveryCommandsOptions.end());
  return options;
}

// Gives the parser what it needs to know of each option: the long name, the letter (0 for none)
// and whether a value follows. Because it is made from optionsOf, the parser and the help cannot
// disagree on which options there are.
std::vector<OptionSpec> optionSpecsOf(const Command& command) {
  std::vector<OptionSpec> specs;
  // The name of the value doubles as the flag: a null pointer marks a plain switch such as
  // --force, and any text, such as DIR, an option that needs a value. An entry that has a value
  // but leaves its name null would be parsed as a switch.
  for (const Option& option : optionsOf(command))
    specs.push_back({option.name, option.letter, option.value != nullptr});
  return specs;
}

// Goes through the table twice with opposite tests of hasSession, so that a command lands in
// exactly one group and its place in the table decides the order there. history stands last in the
// table without needing a K1, and so ends the first group, after dupes.
std::string overviewText() {
  std::string text = kOverviewHead;
  for (const Command& command : commandTable()) {
    if (!hasSession(command)) text += overviewEntry(command);
  }
  text += kOverviewK1Head;
  for (const Command& command : commandTable()) {
    // These entries have no --midi and --channel in their synopsis, as the heading above speaks
    // for them. An entry with channelInOverview set shows --channel nevertheless.
    if (hasSession(command)) text += overviewEntry(command);
  }
  return text + kOverviewTail;
}

// Gives the usage line alone, with a line end, and helpText begins with it. Unlike the overview it
// names the K1 options, since no heading does that here. The indentation depends on the length of
// the command's name, so a longer name leaves less room on the lines that follow.
std::string usageText(const Command& command) {
  const std::string head = "Usage: " + std::string(kProgramName) + " " + command.name;
  // Lines that wrap go on under the blank after the command's name.
  return wrapped(head, synopsisParts(command, false), head.size());
}

// Puts the help together from parts that bring their own line ends: usage, description, option
// lines and exit status. The extra line ends between them make the blank lines, so a description
// without its closing line end would run up against the "Options:" heading.
std::string helpText(const Command& command) {
  // Measured over the joined list before anything is printed, because the option lines are made by
  // separate calls. Were each group measured by itself, the common options of build would start at
  // column 21 under its own ones at 26.
  const std::size_t column = helpColumnOf(optionsOf(command));
  std::string text =
      usageText(command) + "\n" + command.description + "\nOptions:\n" + optionLines(command.options, column);
  // The shared groups follow in the order of optionsOf. They are printed from the tables directly,
  // since command.options does not contain them.
  if (command.needs.k1 == K1Use::writes) text += optionLines(kWriteOptions, column);
  if (talksToK1(command)) text += optionLines(kK1Options, column);
  text += optionLines(kEveryCommandsOptions, column);
  // Stands directly after the option lines. It is there for show and diff as well, because they
  // accept --midi even when no operand needs the K1.
  if (talksToK1(command)) text += midiDevicesHelp();
  return text + "\n" + command.exitStatus;
}

// One name per line in the table's order, with no heading, indentation or summary, so that the
// output can be split at line ends.
std::string commandList() {
  std::string text;
  for (const Command& command : commandTable()) text += std::string(command.name) + "\n";
  return text;
}

// The counterpart of commandList for a single command. It covers what optionSpecsOf hands to the
// parser, including the shared options and --help, which the option lines of helpText leave out.
// For dupes it begins with "--near K" and "--library DIR".
std::string optionList(const Command& command) {
  std::string text;
  for (const Option& option : optionsOf(command)) addLine(text, option);
  return text;
}

}  // namespace vorquill::tool
