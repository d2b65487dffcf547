// The Debian package: built from this build folder by CPack, checked by
// lintian, installed and purged with dpkg on a staging root, so that this
// machine's own system is left as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/install_support.h"

namespace vorquill {
namespace {

using namespace vorquill::testing;
namespace fs = std::filesystem;

const std::string kBuild = VORQUILL_BUILD_DIR;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hasProgram("dpkg-deb") || !hasProgram("dpkg-shlibdeps") || !hasProgram("cpack")) {
      GTEST_SKIP() << "no dpkg-deb, dpkg-shlibdeps or cpack here (make test installs them)";
    }
    const CommandResult built =
        runCommand("cd " + quotedForShell(out.path().string()) + " && cpack -G DEB --config " +
                   quotedForShell(kBuild + "/CPackConfig.cmake") + " -B " + quotedForShell(out.path().string()));
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    architecture = trimmed(runCommand("dpkg --print-architecture").out);
    package = out.file("vorquill_" VORQUILL_VERSION "_" + architecture + ".deb");
    ASSERT_TRUE(fs::exists(package)) << built.out;
  }

  std::string field(const std::string& name) {
    return trimmed(runCommand("dpkg-deb -f " + quotedForShell(package) + " " + name).out);
  }

  // dpkg on `root`, as root or else under fakeroot, with its log there too.
  // It wants ldconfig and start-stop-daemon in PATH, where a user's PATH
  // often has no sbin.
  CommandResult dpkg(const TempDir& root, const std::string& arguments) {
    const std::string asRoot = ::geteuid() == 0 ? "" : "fakeroot ";
    return runCommand("PATH=\"$PATH:/usr/local/sbin:/usr/sbin:/sbin\" " + asRoot +
                      "dpkg --force-not-root --root=" + quotedForShell(root.path().string()) +
                      " --log=" + quotedForShell(root.file("var/log/dpkg.log")) + " " + arguments);
  }

  TempDir out;
  std::string architecture;
  std::string package;
};

TEST_F(DebianPackage, NamesItselfAndTheLibrariesItNeeds) {
  EXPECT_EQ(field("Package"), "vorquill");
  EXPECT_EQ(field("Version"), VORQUILL_VERSION);
  EXPECT_EQ(field("Architecture"), architecture);
  EXPECT_EQ(field("Section"), "sound");
  EXPECT_EQ(field("Description").rfind("send single patches from a patch library to a Kawai K1\n", 0), 0u)
      << field("Description");
  // From the binaries, by dpkg-shlibdeps.
  const std::string depends = field("Depends");
  for (const char* library : {"libc6 (>= ", "libncursesw6 (>= ", "libstdc++6 (>= "}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }

  const CommandResult links =
      runCommand("dpkg-deb -c " + quotedForShell(package) + " | awk '$7 == \"->\" { print $6, $8 }'");
  EXPECT_EQ(links.out, "./usr/share/bash-completion/completions/vorquill-library vorquill\n")
      << "one completion script, the second name a link to it";
  const CommandResult contents = runCommand("dpkg-deb -c " + quotedForShell(package) + " | awk '{ print $6 }' | sort");
  EXPECT_EQ(contents.out,
            "./usr/\n"
            "./usr/bin/\n"
            "./usr/bin/vorquill\n"
            "./usr/bin/vorquill-library\n"
            "./usr/share/\n"
            "./usr/share/bash-completion/\n"
            "./usr/share/bash-completion/completions/\n"
            "./usr/share/bash-completion/completions/vorquill\n"
            "./usr/share/bash-completion/completions/vorquill-library\n"
            "./usr/share/doc/\n"
            "./usr/share/doc/vorquill/\n"
            "./usr/share/doc/vorquill/README.md.gz\n"
            "./usr/share/doc/vorquill/changelog.gz\n"
            "./usr/share/doc/vorquill/copyright\n"
            "./usr/share/man/\n"
            "./usr/share/man/man1/\n"
            "./usr/share/man/man1/vorquill-library.1.gz\n"
            "./usr/share/man/man1/vorquill.1.gz\n");
}

TEST_F(DebianPackage, InstallsOnAStagingRootAndPurgesToNothing) {
  if (::geteuid() != 0 && !hasProgram("fakeroot")) GTEST_SKIP() << "needs root or fakeroot";
  // The staging root's package database is this machine's, so that dpkg
  // checks the dependencies and every file against what is installed here.
  TempDir root;
  const std::string admin = root.path().string() + "/var/lib/dpkg";
  fs::create_directories(admin + "/info");
  fs::create_directories(admin + "/updates");
  fs::create_directories(root.path() / "var/log");
  fs::copy_file("/var/lib/dpkg/status", admin + "/status");
  ASSERT_EQ(runCommand("cp /var/lib/dpkg/info/*.list " + quotedForShell(admin + "/info/")).status, 0);

  const CommandResult installed = dpkg(root, "--install " + quotedForShell(package));
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const std::string usr = root.path().string() + "/usr";
  const std::string environment =
      "PATH=" + quotedForShell(usr + "/bin") + ":/usr/bin:/bin MANPATH=" + quotedForShell(usr + "/share/man") + " ";
  EXPECT_EQ(firstLineOf(runCommand(environment + "vorquill --version").out), "vorquill " VORQUILL_VERSION);
  EXPECT_EQ(firstLineOf(runCommand(environment + "vorquill-library --version").out),
            "vorquill-library " VORQUILL_VERSION);
  if (hasProgram("man")) {
    EXPECT_EQ(runCommand(environment + "man -w vorquill").out, usr + "/share/man/man1/vorquill.1.gz\n");
  }
  // The changelog's latest entry is this version.
  EXPECT_EQ(runCommand("gzip -dc " + quotedForShell(usr + "/share/doc/vorquill/changelog.gz") + " | head -1").out,
            "vorquill (" VORQUILL_VERSION ") unstable; urgency=medium\n");

  const CommandResult purged = dpkg(root, "--purge vorquill");
  ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
  std::vector<std::string> left;
  for (const std::string& entry : treeOf(root.path())) {
    if (entry.rfind("var/", 0) != 0) left.push_back(entry);
  }
  EXPECT_EQ(left, std::vector<std::string>());
  EXPECT_NE(dpkg(root, "--status vorquill").status, 0) << "vorquill is still known to dpkg";
}

TEST_F(DebianPackage, LintianFindsNothingEvenPedantic) {
  if (!hasProgram("lintian")) GTEST_SKIP() << "no lintian here (make test installs it)";
  const CommandResult lint =
      runCommand("lintian --pedantic --fail-on error,warning,pedantic " + quotedForShell(package));
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  for (const char* tag : {"E: ", "W: ", "P: "}) EXPECT_EQ(lint.out.find(tag), std::string::npos) << lint.out;
}

}  // namespace
}  // namespace vorquill
