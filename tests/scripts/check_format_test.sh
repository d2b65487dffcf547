#!/bin/bash
# scripts/check-format on a small tree of its own: it fails on a source that
# differs from .clang-format and names it, passes once `--fix` has formatted
# it, and leaves the fuzz corpus alone.
#   check_format_test.sh CHECK_FORMAT CLANG_FORMAT_FILE WORK
set -u
check=$1
style=$2
work=$3

rm -rf "$work"
mkdir -p "$work/tree/src/k1" "$work/tree/bench" "$work/tree/tests/fuzz/corpus/sheet"
cp "$style" "$work/tree/.clang-format"
tree=$work/tree

fail() {
  echo "FAIL: $1"
  echo "--- output:"
  cat "$work/out"
  exit 1
}
run() {
  status=0
  "$check" "$@" >"$work/out" 2>&1 || status=$?
}

printf 'int sum(int a, int b) { return a + b; }\n' >"$tree/src/k1/sum.cpp"
printf '#pragma once\n\nint twice(int a);\n' >"$tree/bench/twice.h"
# Corpus files are inputs, whatever they look like.
printf 'int  y( ){return 1;}\n' >"$tree/tests/fuzz/corpus/sheet/looks_like.cpp"
cp "$tree/tests/fuzz/corpus/sheet/looks_like.cpp" "$work/corpus.before"

run "$tree"
[ "$status" -eq 0 ] || fail "a formatted tree failed with status $status"
grep -q '^2 files formatted as .clang-format says' "$work/out" || fail "not 2 files checked"

printf 'int  mul(int a,int b){\nreturn a*b;}\n' >"$tree/src/k1/mul.cpp"
run "$tree"
[ "$status" -eq 1 ] || fail "a source that differs gave status $status, not 1"
[ "$(sed -n 1p "$work/out")" = "src/k1/mul.cpp: not formatted as .clang-format says" ] || fail "the file is not named"
grep -q "^1 of 3 files differ from .clang-format (clang-format [0-9.]*); 'make format' formats them$" "$work/out" ||
  fail "no count of the files that differ"
[ "$(wc -l <"$work/out")" -eq 2 ] || fail "more than the one file named"

run --fix "$tree"
[ "$status" -eq 0 ] || fail "--fix failed with status $status"
[ "$(cat "$tree/src/k1/mul.cpp")" = "int mul(int a, int b) { return a * b; }" ] || fail "--fix did not format mul.cpp"
cmp -s "$work/corpus.before" "$tree/tests/fuzz/corpus/sheet/looks_like.cpp" || fail "--fix changed the fuzz corpus"
run "$tree"
[ "$status" -eq 0 ] || fail "the tree --fix formatted still fails"

# Without clang-format there is no check, and no pass either.
CLANG_FORMAT=$work/no-such-clang-format run "$tree"
[ "$status" -eq 1 ] || fail "a missing clang-format gave status $status, not 1"
grep -q 'is not installed' "$work/out" || fail "a missing clang-format is not said"
echo "check-format: passed"
