// The bash completion of both programs, run by bash-completion as Tab does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/posix/midi/midi_devices.h"
#include "install/install_support.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;

const std::string kBashCompletion = "/usr/share/bash-completion/bash_completion";
const std::string kScript = VORQUILL_SOURCE_DIR "/completion/vorquill.bash";

// Completes LINE (the text up to the cursor) as readline would hand it to
// the completion: blanks part the words, and ":" and "=" stand alone.
const char* const kHarness = R"(
source "$BASH_COMPLETION" && source "$SCRIPT" || exit 2
COMP_LINE=$LINE
COMP_POINT=${#LINE}
split=${LINE//:/ : }
split=${split//=/ = }
read -ra COMP_WORDS <<<"$split"
[[ $split == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
function=$(complete -p "${COMP_WORDS[0]##*/}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || exit 3
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kBashCompletion)) GTEST_SKIP() << "no bash-completion (make test installs it)";
    tools.write("harness.sh", kHarness);
    for (const char* file : {"a.syx", "b.MID", "c.txt"}) work.write(file, "");
    std::filesystem::create_directory(work.path() / "sub");
    // The completion asks the program on the PATH for its commands and options.
    std::filesystem::create_symlink(VORQUILL_LIBRARY_TOOL, tools.path() / "vorquill-library");
  }

  // The sorted completions of `line`, run in the work folder.
  std::string complete(const std::string& line) {
    const CommandResult result =
        runCommand("cd " + quotedForShell(work.path().string()) +
                   " && BASH_COMPLETION=" + quotedForShell(kBashCompletion) + " SCRIPT=" + quotedForShell(kScript) +
                   " LINE=" + quotedForShell(line) + " PATH=" + quotedForShell(tools.path().string()) +
                   ":/usr/bin:/bin bash --norc --noprofile " + quotedForShell(tools.file("harness.sh")));
    if (result.status != 0) return "status " + std::to_string(result.status) + ": " + result.err;
    std::vector<std::string> words;
    std::istringstream lines(result.out);
    for (std::string word; std::getline(lines, word);) {
      if (!word.empty()) words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
  }

  // A vorquill on the PATH whose --list-midi finds `devices`.
  void devicesFound(const FoundMidiDevices& devices) {
    tools.write("listing.txt", listMidiDevices(devices));
    tools.write("vorquill", "#!/bin/sh\n[ \"$1\" = --list-midi ] && exec cat " +
                                quotedForShell(tools.file("listing.txt")) + "\nexit 2\n");
    ::chmod(tools.file("vorquill").c_str(), 0755);
  }

  TempDir tools;
  TempDir work;
};

TEST_F(Completion, CommandsOptionsAndTheirValues) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"vorquill-library ",
       "add audition backup build check compare diff doctor dupes export find help history list merge move remove "
       "rename restore sample section send set show sort swap undo"},
      {"vorquill-library s", "sample section send set show sort swap"},
      {"vorquill-library sort --by ", "name section volume"},
      {"vorquill-library add --", "--at --help --library --quiet"},
      {"vorquill-library rename --", "--help --library --quiet"},
      {"vorquill-library doctor --", "--channel --help --midi --midi-in --midi-out --quiet --write-test"},
      {"vorquill-library b", "backup build"},
      {"vorquill-library --", "--help --list-midi --version"},
      {"vorquill-library help c", "check compare"},
      {"vorquill-library build --s", "--section-by --skip-duplicates"},
      {"vorquill-library build --section-by ", "bank file none"},
      {"vorquill-library build --section-by=b", "bank"},
      {"vorquill-library list --format ", "csv json text"},
      {"vorquill-library sample --", "--count --force --help --output --quiet"},
      {"vorquill-library send 1-8 --to iB", "iB1 iB2 iB3 iB4 iB5 iB6 iB7 iB8"},
      {"vorquill-library export 3 --to=eD", "eD1 eD2 eD3 eD4 eD5 eD6 eD7 eD8"},
      {"vorquill-library backup --channel 1", "1 10 11 12 13 14 15 16"},
      {"vorquill-library compare --", "--card --channel --detail --help --library --midi --midi-in --midi-out --quiet"},
      {"vorquill-library show --", "--channel --format --help --library --midi --midi-in --midi-out --quiet"},
      {"vorquill-library show --format ", "json text"},
      {"vorquill-library diff --l", "--library"},
      {"vorquill-library dupes --", "--help --library --near --quiet"},
      {"vorquill-library set 3 s2.le", "s2.level="},
      {"vorquill-library set 3 volume=80 poly", "poly_mode="},
      {"vorquill-library set 3 volume=", ""},
      {"vorquill-library set --library sub 3 s4.ks_p", "s4.ks_pitch="},
      {"vorquill-library show k1:MB", "MB1 MB2 MB3 MB4 MB5 MB6 MB7 MB8"},
      {"vorquill-library diff k1:IA1 k1:EMD", "EMD1 EMD2 EMD3 EMD4 EMD5 EMD6 EMD7 EMD8"},
      {"vorquill-library audition 3 k1:iC", "iC1 iC2 iC3 iC4 iC5 iC6 iC7 iC8"},
      {"vorquill-library find --midi sim:", "nocard protect silent"},
      {"vorquill --", "--help --library --list-midi --midi --midi-in --midi-out --version"},
      {"vorquill --midi sim:s", "silent"},
      {"vorquill --library ", "sub"},  // folders only
      {"vorquill --library=s", "sub"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete(c.line), c.expected) << c.line;
  // 128 location codes, from IA1 to eD8.
  const std::string all = complete("vorquill-library send 1 --to ");
  EXPECT_EQ(std::count(all.begin(), all.end(), ' ') + 1, 128) << all;
  // And as k1:CODE, with the 64 multis.
  const std::string k1 = complete("vorquill-library show k1:");
  EXPECT_EQ(std::count(k1.begin(), k1.end(), ' ') + 1, 192) << k1;
}

TEST_F(Completion, AsksTheProgramItCompletesForCommandsOptionsAndValues) {
  // A program named by its path, which knows a command and options that
  // vorquill-library has not: what it answers is what is offered.
  TempDir elsewhere;
  elsewhere.write("vorquill-library",
                  "#!/bin/sh\n"
                  "[ \"$1\" = --list-commands ] && exec printf 'frob\\nfrobnicate\\n'\n"
                  "[ \"$1 $2\" = 'frob --list-options' ] && exec printf -- '--shade a|b|c\\n-s a|b|c\\n--slot CODE\\n"
                  "--loud\\n--quiet\\n-q\\n'\n"
                  "exit 2\n");
  ::chmod(elsewhere.file("vorquill-library").c_str(), 0755);
  const std::string program = elsewhere.file("vorquill-library");
  const struct {
    std::string line;
    const char* expected;
  } cases[] = {
      {program + " fr", "frob frobnicate"},
      {program + " help f", "frob frobnicate"},
      {program + " frob --", "--loud --quiet --shade --slot"},
      {program + " frob --shade ", "a b c"},
      {program + " frob -s b", "b"},
      {program + " frob --shade=c", "c"},
      {program + " frob --slot eC", "eC1 eC2 eC3 eC4 eC5 eC6 eC7 eC8"},
      // A command it does not know has no options to offer.
      {program + " frobs --", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(complete(c.line), c.expected) << c.line;
}

TEST_F(Completion, DeviceNamesAreTheFixedOnesAndTheDevicesFound) {
  // In the forms the listing names them: by card number and id, and a
  // device of two subdevices by each of them too.
  FoundMidiDevices devices;
  devices.alsa = {{"hw:1,0", "/dev/snd/midiC1D0", "UM-ONE MIDI 1", std::nullopt, "hw:UMONE,0", {0}},
                  {"hw:2,0", "/dev/snd/midiC2D0", "UM-2", "it belongs to the group \"audio\"", "hw:UM2,0", {0, 1}},
                  {"hw:3,0", "/dev/snd/midiC3D0", ""}};
  devices.oss = {{"/dev/midi1", "/dev/midi1", ""}};
  devicesFound(devices);
  EXPECT_EQ(complete("vorquill --midi "),
            "/dev/midi1 hw:1,0 hw:2,0 hw:2,0,0 hw:2,0,1 hw:3,0 hw:UM2,0 hw:UM2,0,0 hw:UM2,0,1 hw:UMONE,0 ports sim "
            "sim:nocard sim:protect sim:silent");
  EXPECT_EQ(complete("vorquill-library restore --midi hw:U"), "UM2,0 UM2,0,0 UM2,0,1 UMONE,0");
  EXPECT_EQ(complete("vorquill-library find --midi=p"), "ports");
  // One direction each: no simulated K1 and no ports, which are both ends.
  EXPECT_EQ(complete("vorquill --midi-in hw:"), "1,0 2,0 2,0,0 2,0,1 3,0 UM2,0 UM2,0,0 UM2,0,1 UMONE,0");
  EXPECT_EQ(complete("vorquill-library send 1 --midi-out "),
            "/dev/midi1 hw:1,0 hw:2,0 hw:2,0,0 hw:2,0,1 hw:3,0 hw:UM2,0 hw:UM2,0,0 hw:UM2,0,1 hw:UMONE,0");
}

TEST_F(Completion, FilesWhereFilesGo) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      {"vorquill-library build ", "a.syx b.MID sub"},
      {"vorquill-library build --force -- ", "a.syx b.MID sub"},
      {"vorquill-library restore --channel 2 ", "a.syx sub"},
      {"vorquill-library export 1 --to IA1 -o ", "a.syx sub"},
      {"vorquill-library build -o ", "sub"},
      {"vorquill-library send 1 --library ", "sub"},
      {"vorquill-library check ", "sub"},
      {"vorquill-library list --format csv ", "sub"},
      {"vorquill-library find ", ""},
      {"vorquill-library show ", "a.syx b.MID sub"},
      {"vorquill-library diff a.syx ", "a.syx b.MID sub"},
      {"vorquill-library show k", "k1:"},
      {"vorquill-library audition ", "a.syx b.MID sub"},
      {"vorquill-library audition --slot iD8 k", "k1:"},
  };
  for (const auto& c : cases) EXPECT_EQ(complete(c.line), c.expected) << c.line;
}

}  // namespace
}  // namespace vorquill
