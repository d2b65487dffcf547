#!/bin/sh
# vorquill-library.exe under wine against the Linux build's vorquill-library:
# the same steps, each run by both in a folder of its own, give the same exit
# status, the same standard output byte for byte (listings, JSON, sheets)
# but for the separators in paths in the tool's own lines there, the same
# standard error but for those separators (each system's own: a '\' is
# taken for a '/' in both), and the same files.
#   same_as_linux.sh WINE_RUN PREFIX LINUX_TOOL WINDOWS_TOOL WORK K1_TESTDATA CASE
set -eu
run=$1
prefix=$2
linux=$3
windows=$4
work=$5
testdata=$6
case_name=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$linux" ] || fail "no Linux vorquill-library at $linux: build it first (make build) or configure with -DVORQUILL_LINUX_BUILD=FOLDER"
[ -f "$windows" ] || fail "no $windows"

# Wine reads the command line and the file names in the locale's encoding.
export LC_ALL=C.UTF-8
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows" "$work/results"
steps=0
differences=0
# What the next steps read on standard input.
input=/dev/null

# One step: the same arguments to both programs; the Linux one must end
# with STATUS, so that two programs failing alike pass for nothing.
step() {
  expected=$1
  shift
  steps=$((steps + 1))
  result=$work/results/$steps
  (cd "$work/linux" && "$linux" "$@" >"$result.linux.out" 2>"$result.linux.err" <"$input" && echo 0 || echo $?) \
    >"$result.linux.status"
  (cd "$work/windows" && WINE_RUN_NOTES="$work/results/notes" \
    "$run" "$prefix" --test "$windows" "$@" >"$result.windows.out" 2>"$result.windows.err" <"$input" &&
    echo 0 || echo $?) >"$result.windows.status"
  [ "$(cat "$result.linux.status")" = "$expected" ] ||
    fail "the Linux vorquill-library $* ended with $(cat "$result.linux.status"), not $expected: $(cat "$result.linux.err")"
  for system in linux windows; do
    tr '\\' / <"$result.$system.err" >"$result.$system.err.separators"
    sed '/^vorquill-library: /s|\\|/|g' <"$result.$system.out" >"$result.$system.out.separators"
  done
  for part in status out.separators err.separators; do
    if ! cmp -s "$result.linux.$part" "$result.windows.$part"; then
      differences=$((differences + 1))
      echo "DIFFERENT $part of: vorquill-library $*" >&2
      echo "--- Linux" >&2
      sed -n l "$result.linux.$part" | head -n 20 >&2
      echo "--- Windows" >&2
      sed -n l "$result.windows.$part" | head -n 20 >&2
    fi
  done
}

# The real dumps, beside the libraries made from them, under their own
# names. Without them the case is skipped (status 77), as GoogleTest words
# it; under CI, where they must be, it fails.
real_dumps() {
  set -- "$testdata"/*.syx
  if [ ! -f "$1" ]; then
    [ -z "${CI:-}" ] || fail "no real K1 dumps in $testdata (CI is set)"
    echo "same_as_linux.sh: Skipped"
    echo "no real K1 dumps in ../shared/testdata/k1"
    exit 77
  fi
  for dump in "$@"; do
    cp "$dump" "$work/linux/" && cp "$dump" "$work/windows/"
  done
}

case $case_name in
  sample)
    step 0 sample -o lib
    step 0 sample -o large --count 32767
    step 1 sample -o lib --count 5
    step 0 sample -o lib --count 5 --force
    ;;
  build)
    real_dumps
    n=0
    for dump in "$testdata"/*.syx; do
      n=$((n + 1))
      # A multi is skipped: no single, nothing written.
      case $dump in *multi*) expected=1 ;; *) expected=0 ;; esac
      step "$expected" build -o "each-$n" "$(basename "$dump")"
    done
    # shellcheck disable=SC2046 # one argument a dump
    step 0 build -o all $(cd "$testdata" && ls -- *.syx)
    # shellcheck disable=SC2046
    step 0 build --section-by bank --skip-duplicates -o banks $(cd "$testdata" && ls -- *.syx)
    # shellcheck disable=SC2046
    step 0 build --section-by none --accept-bad-checksums -o all/ --force $(cd "$testdata" && ls -r -- *.syx)
    ;;
  list)
    real_dumps
    # shellcheck disable=SC2046
    step 0 build -o lib $(cd "$testdata" && ls -- *.syx)
    step 0 sample -o sampled --count 300
    for library in lib sampled; do
      step 0 list --format json "$library"
      step 0 list --format csv "$library"
      step 0 list "$library"
      step 0 check "$library"
    done
    ;;
  export)
    step 0 sample -o lib --count 200
    step 0 export 1 --to IA1 --library lib -o first.syx
    step 0 export 200 --to eD8 --channel 16 --library lib -o last.syx
    step 1 export 37 --to ib5 --channel 3 --library lib -o last.syx
    step 0 export 37 --to ib5 --channel 3 --library lib -o last.syx --force
    step 1 export 201 --to IA1 --library lib -o none.syx
    # - is standard output for export and standard input for build.
    step 0 export 200 --to eD8 --channel 16 --library lib -o -
    input=$work/linux/last.syx
    step 0 build -o piped first.syx -
    input=/dev/null
    step 0 list --format csv piped
    ;;
  errors)
    step 1 list nowhere
    step 1 check nowhere
    step 1 export 1 --to IA1 --library nowhere -o x.syx
    step 2 build --force=yes a.syx
    step 1 build -o lib gone.syx
    step 2 frobnicate
    step 2
    step 2 list --format xml
    step 2 sample --count 0
    step 2 export 1 --to IZ1 -o x.syx
    step 0 --help
    step 0 sample --help
    ;;
  non_ascii)
    step 0 sample -o "Bibliothèque Ωμέγα" --count 20
    step 0 list "Bibliothèque Ωμέγα"
    step 0 list --format json "Bibliothèque Ωμέγα"
    step 0 check "Bibliothèque Ωμέγα"
    step 0 export 2 --to IA2 --library "Bibliothèque Ωμέγα" -o "Klänge №2.syx"
    step 0 build -o "Сборник" "Klänge №2.syx"
    step 0 list "Сборник"
    ;;
  *)
    fail "no case $case_name"
    ;;
esac

# What both wrote: the same names, the same bytes; but the lock file that
# the Windows platform keeps in a folder it has locked.
if ! diff -r -x .vorquill-lock "$work/linux" "$work/windows" >"$work/results/files.diff" 2>&1; then
  differences=$((differences + 1))
  echo "DIFFERENT files:" >&2
  head -n 40 "$work/results/files.diff" >&2
fi
# A program that wine had to start again says so here, not in what is compared.
[ ! -f "$work/results/notes" ] || cat "$work/results/notes" >&2
[ "$differences" -eq 0 ] || fail "$differences differences in $steps steps"
echo "$case_name: $steps steps, the same statuses, output and files"
