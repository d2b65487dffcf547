#!/bin/sh
# The Windows installer, as a user meets it, in a fresh wine prefix whose
# Documents folder is a folder of the test's own: a silent install with the
# PATH entry, the installed programs' --version, the Start-menu entries, the
# README for Windows users, the uninstall entry's fields; the Start-menu
# "Vorquill" entry's target started alone in its console (a terminal: tmux)
# making the library folder, saying what to do when it is there with other
# files and no library, and making the sample library in it when it is
# there and empty; an install and an uninstall while it runs, which change
# nothing and end with a failure; an install over the install; the
# uninstaller taking it all away again, the PATH entry too; and the zip of
# the same files.
#   installer_test.sh WINE_RUN PREFIX SETUP.EXE FILES.ZIP LINUX_BUILD HOLD_FILE.EXE
# (HOLD_FILE.EXE holds a file open, as another program may.)
# The installed programs' --version is the Linux build's, byte for byte
# (LINUX_BUILD holds vorquill and vorquill-library).
set -eu
run=$1
prefix=$2
setup=$3
zip=$4
linux_build=$5
hold=$6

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

# Wine links the prefix's Documents to $HOME: a home of the test's own.
home=$prefix.home
rm -rf "$prefix" "$home"
mkdir -p "$home"
export HOME="$home" XDG_CONFIG_HOME="$home/.config"
socket="vorquill-installer-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  "$run" "$prefix" --stop-server >/dev/null 2>&1 || true
}
trap cleanup EXIT
# The fresh prefix is laid out first, so that its services hold no output of
# ours open. The server ends a second after the last program: waiting for it
# is waiting for the installer or uninstaller and whatever it started.
"$run" "$prefix" --start-server 1

folder="$prefix/drive_c/Program Files/Vorquill"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorquill"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorquill'
windows_folder='C:\Program Files\Vorquill'

# A registry value as reg shows it, or nothing.
value() { "$run" "$prefix" --test reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
# The checksums of the installed files.
installed() { (cd "$folder" && cksum vorquill.exe vorquill-library.exe README.txt LICENSE.txt uninstall.exe); }
# The uninstaller in place (_?=), so that its status is its own: it
# otherwise runs from a copy of itself and returns at once.
uninstall_in_place() {
  printf '@"%s\\uninstall.exe" /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$windows_folder" "$windows_folder" >"$prefix.uninstall.bat"
  "$run" "$prefix" cmd /c "Z:$prefix.uninstall.bat"
}

# The installer and uninstaller say nothing when silent, so a failure of
# theirs tells nothing of a start: they are run without --test.
"$run" "$prefix" "$setup" /S /PATH=yes || fail "the silent install ended with status $?"
"$run" "$prefix" --wait
"$run" "$prefix" --start-server 1

for file in vorquill.exe vorquill-library.exe README.txt LICENSE.txt uninstall.exe; do
  [ -f "$folder/$file" ] || fail "$file is not in $folder"
done
for entry in "Vorquill.lnk" "Vorquill command prompt.lnk" "Vorquill README.lnk" "Uninstall Vorquill.lnk"; do
  [ -f "$menu/$entry" ] || fail "no Start-menu entry $entry"
done
# The "Vorquill" entry starts vorquill.exe, with no arguments, in the
# install folder (vorquill finds the library folder itself).
target=$(strings -a "$menu/Vorquill.lnk" | grep -F 'vorquill.exe' | tail -n 1)
[ "$target" = "$windows_folder\\vorquill.exe" ] || fail "the Vorquill entry starts '$target'"
strings -el "$menu/Vorquill.lnk" | grep -qxF "$windows_folder" || fail "the Vorquill entry does not start in $windows_folder"

# README.txt is the text for Windows users: CR LF on every line, 80
# columns at most, nothing of building or of Linux's devices.
readme="$folder/README.txt"
[ "$(head -n 1 "$readme")" = "$(printf 'Vorquill for Windows\r')" ] || fail "README.txt is not the README for Windows users"
[ "$(grep -c "$(printf '\r')\$" "$readme")" = "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
long=$(tr -d '\r' <"$readme" | awk 'length > 80 { print NR ": " $0 }')
[ -z "$long" ] || fail "README.txt has lines over 80 columns: $long"
found=$(grep -n -i -e 'apt' -e 'make' -e '/dev/' "$readme" || true)
[ -z "$found" ] || fail "README.txt speaks of building or of Linux: $found"
grep -q "MIT License" "$folder/LICENSE.txt" || fail "LICENSE.txt is not the licence"

for program in vorquill vorquill-library; do
  "$run" "$prefix" --test "$windows_folder\\$program.exe" --version >"$prefix.$program.version" ||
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

# What Add/Remove Programs shows.
[ "$(value "$key" DisplayVersion)" = "$version" ] || fail "the uninstall entry's version is '$(value "$key" DisplayVersion)'"
[ "$(value "$key" Publisher)" = "Vorquill" ] || fail "the publisher is '$(value "$key" Publisher)'"
[ "$(value "$key" DisplayIcon)" = "$windows_folder\\vorquill.exe,0" ] || fail "the icon is '$(value "$key" DisplayIcon)'"
case $(value "$key" URLInfoAbout) in https://*) ;; *) fail "the web page is '$(value "$key" URLInfoAbout)'" ;; esac
size=$(($(value "$key" EstimatedSize)))
actual=$(du -sk "$folder" | cut -f1)
[ "$size" -gt $((actual / 2)) ] && [ "$size" -le $((actual * 2)) ] ||
  fail "the estimated size is $size KB, the folder takes $actual KB"
case ";$(value 'HKCU\Environment' Path);" in *";$windows_folder;"*) ;; *) fail "/PATH=yes put nothing on the PATH" ;; esac

# The Start-menu entry's target as Explorer starts it: alone in its
# console, in the install folder, with no arguments.
printf 'set -g default-terminal screen\nset -g status off\nset -g escape-time 0\n' >"$prefix.tmux.conf"
start_alone() {
  rm -f "$prefix.status"
  tmux -L "$socket" -f "$prefix.tmux.conf" new-session -d -s main -x 80 -y 25 -c "$folder" \
    "VORQUILL_MIDI=sim '$run' '$prefix' '$windows_folder\\vorquill.exe'; echo \$? > '$prefix.status'; exec sleep 600"
}
screen() { tmux -L "$socket" capture-pane -p -t main; }
waits_for() {
  i=0
  while [ $i -lt 200 ]; do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
    i=$((i + 1))
  done
  fail "the screen never showed '$1': $(screen)"
}
# Esc (when it runs), "Press a key to close", a key, and the status it ends with.
ends_with() {
  [ "${2-}" = running ] && tmux -L "$socket" send-keys -t main Escape
  waits_for "Press a key to close"
  tmux -L "$socket" send-keys -t main -l x
  i=0
  while [ ! -s "$prefix.status" ] && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  [ "$(cat "$prefix.status" 2>/dev/null)" = "$1" ] || fail "vorquill did not end with $1 after a key: $(screen)"
}
library="$home/Vorquill"

# The first start makes the library folder Documents\Vorquill with the
# sample library, and says so.
start_alone
waits_for "64  Patches Available"
[ -f "$library/k1Index.dat" ] && [ -f "$library/k1Index.txt" ] || fail "no library in Documents\\Vorquill"

# While it runs, a silent install and a silent uninstall change nothing and
# fail.
before=$(installed)
status=0
"$run" "$prefix" "$setup" /S || status=$?
[ $status != 0 ] || fail "a silent install over a running vorquill.exe ended with status 0"
status=0
uninstall_in_place || status=$?
[ $status != 0 ] || fail "a silent uninstall while vorquill.exe runs ended with status 0"
[ "$(installed)" = "$before" ] || fail "an install or uninstall while vorquill.exe ran changed the files"
[ "$(value "$key" DisplayVersion)" = "$version" ] || fail "an uninstall while vorquill.exe ran took its entry away"

tmux -L "$socket" send-keys -t main Escape
waits_for "Press a key to close"
# The librarian's line, broken at a blank to fit the console.
screen | grep -qxF "vorquill-library: wrote a sample library of 64 patches into" ||
  fail "no line says the library was made, broken before the folder: $(screen)"
ends_with 0
tmux -L "$socket" kill-server

# There with a file of the user's and no library: nothing is made or
# written over, and the window says what to do from the Start menu (which
# entry opens a prompt in that folder, then what to type there).
rm -f "$library/k1Index.dat" "$library/k1Index.txt"
printf 'F0 40 00 ...\n' >"$library/my dumps.txt"
start_alone
waits_for "Press a key to close"
screen | tr '\n' ' ' | grep -qF "which holds other files" || fail "no reason for a folder of other files: $(screen)"
screen | tr '\n' ' ' | grep -qF 'choose "Vorquill command prompt" in the Start menu' ||
  fail "no way from the Start menu: $(screen)"
[ ! -e "$library/k1Index.dat" ] && [ ! -e "$library/k1Index.txt" ] || fail "a library was made beside another file"
[ "$(cat "$library/my dumps.txt")" = "F0 40 00 ..." ] || fail "the user's file was changed"
# No line of what it said goes past the console's 80 columns.
long=$(screen | awk 'length > 79')
[ -z "$long" ] || fail "lines over 79 columns: $long"
ends_with 1
tmux -L "$socket" kill-server

# Documents\Vorquill there, empty but for the lock file the last run left:
# the sample library is made in it all the same.
rm -f "$library/my dumps.txt"
[ -f "$library/.vorquill-lock" ] || fail "no lock file left in Documents\\Vorquill"
start_alone
waits_for "64  Patches Available"
[ -f "$library/k1Index.dat" ] && [ -f "$library/k1Index.txt" ] || fail "no library made in the empty Documents\\Vorquill"
ends_with 0 running
tmux -L "$socket" kill-server

# A file of the install that another program holds open (a virus
# scanner, an older Vorquill, which holds no mutex) is found before
# anything is replaced: the install fails with status 2 and changes nothing.
for file in vorquill.exe README.txt; do
  rm -f "$prefix.held"
  mkfifo "$prefix.held.in"
  "$run" "$prefix" "$hold" "$windows_folder\\$file" <"$prefix.held.in" >"$prefix.held" 2>&1 &
  holder=$!
  exec 9>"$prefix.held.in"
  i=0
  while ! grep -q held "$prefix.held" 2>/dev/null && [ $i -lt 200 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  grep -q held "$prefix.held" || fail "could not hold $file: $(cat "$prefix.held")"
  status=0
  "$run" "$prefix" "$setup" /S || status=$?
  exec 9>&-
  wait $holder || true
  rm -f "$prefix.held.in"
  [ $status = 2 ] || fail "an install with $file held open ended with status $status"
  [ "$(installed)" = "$before" ] || fail "an install with $file held open changed the files"
done

# Once it has ended, an install over the install replaces the files.
"$run" "$prefix" "$setup" /S || fail "an install over the install ended with status $?"
"$run" "$prefix" --wait
"$run" "$prefix" --start-server 1

"$run" "$prefix" "$windows_folder\\uninstall.exe" /S || fail "the silent uninstall ended with status $?"
"$run" "$prefix" --wait
"$run" "$prefix" --start-server 1
[ ! -e "$folder" ] || fail "left in $folder: $(ls "$folder")"
[ ! -e "$menu" ] || fail "left in the Start menu: $(ls "$menu")"
if "$run" "$prefix" --test reg query "$key" >/dev/null 2>&1; then fail "the uninstall entry is still there"; fi
if "$run" "$prefix" --test reg query 'HKLM\Software\Vorquill' >/dev/null 2>&1; then fail "the install folder's key is still there"; fi
case ";$(value 'HKCU\Environment' Path);" in *";$windows_folder;"*) fail "the PATH entry is still there" ;; esac
[ -f "$home/Vorquill/k1Index.dat" ] || fail "the uninstall took the library away"

stem=$(basename "$zip" -windows.zip)
listed=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
expected="$stem/ $stem/LICENSE.txt $stem/README.txt $stem/vorquill-library.exe $stem/vorquill.exe "
[ "$listed" = "$expected" ] || fail "the zip holds '$listed', not '$expected'"
echo "installer test passed: installed, ran, refused while running, installed again, uninstalled"
