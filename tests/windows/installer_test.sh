#!/bin/sh
# The Windows installer, as a user meets it: a silent install into a fresh
# wine prefix, the installed programs' --version, the Start-menu entries,
# the uninstaller taking it all away again; and the zip of the same files.
#   installer_test.sh WINE_RUN PREFIX SETUP.EXE FILES.ZIP LINUX_BUILD
# The installed programs' --version is the Linux build's, byte for byte
# (LINUX_BUILD holds vorquill and vorquill-library).
set -eu
run=$1
prefix=$2
setup=$3
zip=$4
linux_build=$5

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for program in vorquill vorquill-library; do
  [ -x "$linux_build/$program" ] ||
    fail "no Linux $program in $linux_build: build it first (make build) or configure with -DVORQUILL_LINUX_BUILD=FOLDER"
done
version=$("$linux_build/vorquill-library" --version | sed -n '1s/^vorquill-library //p')
[ -n "$version" ] || fail "the Linux vorquill-library --version names no version"
rm -rf "$prefix"
trap '"$run" "$prefix" --stop-server >/dev/null 2>&1 || true' EXIT
# The fresh prefix is laid out first, so that its services hold no output of
# ours open. The server ends a second after the last program: waiting for it
# is waiting for the installer or uninstaller and whatever it started.
"$run" "$prefix" --start-server 1

# The installer and uninstaller say nothing when silent, so a failure of
# theirs tells nothing of a start, and they are never run twice.
"$run" "$prefix" "$setup" /S || fail "the silent install ended with status $?"
"$run" "$prefix" --wait
"$run" "$prefix" --start-server 1

folder="$prefix/drive_c/Program Files/Vorquill"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorquill"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorquill'
for file in vorquill.exe vorquill-library.exe README.txt LICENSE.txt uninstall.exe; do
  [ -f "$folder/$file" ] || fail "$file is not in $folder"
done
for entry in "Vorquill command prompt.lnk" "Vorquill README.lnk" "Uninstall Vorquill.lnk"; do
  [ -f "$menu/$entry" ] || fail "no Start-menu entry $entry"
done
[ "$(head -n 1 "$folder/README.txt")" = "$(printf '# Vorquill\r')" ] || fail "README.txt is not the README with CR LF line ends"
grep -q "MIT License" "$folder/LICENSE.txt" || fail "LICENSE.txt is not the licence"
for program in vorquill vorquill-library; do
  "$run" "$prefix" --test "C:\\Program Files\\Vorquill\\$program.exe" --version >"$prefix.$program.version" ||
    fail "the installed $program.exe --version ended with status $?"
  "$linux_build/$program" --version >"$prefix.$program.linux-version"
  cmp -s "$prefix.$program.version" "$prefix.$program.linux-version" ||
    fail "the installed $program.exe --version showed '$(cat "$prefix.$program.version")', the Linux one '$(cat "$prefix.$program.linux-version")'"
done
# The zip's files are the installed ones.
unpacked=$prefix.zip
rm -rf "$unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
for file in vorquill.exe vorquill-library.exe README.txt LICENSE.txt; do
  cmp -s "$folder/$file" "$unpacked/$(basename "$zip" -windows.zip)/$file" || fail "the zip's $file is not the installed one"
done
entry=$("$run" "$prefix" --test reg query "$key" /v DisplayVersion) || fail "no uninstall entry (reg query ended with $?)"
case $entry in *"$version"*) ;; *) fail "no uninstall entry of $version: $entry" ;; esac

# The uninstaller runs from a copy of itself and returns at once: the wait
# is for that copy.
"$run" "$prefix" "C:\\Program Files\\Vorquill\\uninstall.exe" /S || fail "the silent uninstall ended with status $?"
"$run" "$prefix" --wait
"$run" "$prefix" --start-server 1
[ ! -e "$folder" ] || fail "left in $folder: $(ls "$folder")"
[ ! -e "$menu" ] || fail "left in the Start menu: $(ls "$menu")"
if "$run" "$prefix" --test reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
if "$run" "$prefix" --test reg query 'HKLM\Software\Vorquill' >/dev/null 2>&1; then fail "the install folder's key is still there"; fi

stem=$(basename "$zip" -windows.zip)
listed=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
expected="$stem/ $stem/LICENSE.txt $stem/README.txt $stem/vorquill-library.exe $stem/vorquill.exe "
[ "$listed" = "$expected" ] || fail "the zip holds '$listed', not '$expected'"
echo "installer test passed: installed, ran, uninstalled"
