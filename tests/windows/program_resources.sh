#!/bin/sh
# Both programs carry what Windows shows of a program: an icon, version
# information with the product, version and copyright, and a manifest that
# asks for UTF-8 as the code page and for long paths.
#   program_resources.sh OBJDUMP VERSION FILE...
set -eu
objdump=$1 version=$2
shift 2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for file in "$@"; do
  name=$(basename "$file")
  # The resource types at the top of the tree: 14 a group icon, 16 the
  # version information, 24 the manifest.
  types=$("$objdump" -p "$file" | sed -n 's/^0[0-9a-f]*   Entry: ID: 0x0*\([0-9a-f]*\),.*/\1/p' | tr '\n' ' ')
  for type in e 10 18; do
    case " $types" in *" $type "*) ;; *) fail "$name has no resource of type 0x$type (it has: $types)" ;; esac
  done
  info=$(strings -el "$file" | tr '\n' '|')
  for field in "ProductName|Vorquill" "ProductVersion|$version" "FileVersion|$version" "LegalCopyright|Copyright (C) 2026 Vorquill developers"; do
    case $info in *"|$field"*) ;; *) fail "$name's version information lacks ${field%%|*} ${field#*|}" ;; esac
  done
  manifest=$(strings -a "$file" | tr '\n' ' ')
  for setting in '>UTF-8</activeCodePage>' '>true</longPathAware>' 'level="asInvoker"'; do
    case $manifest in *"$setting"*) ;; *) fail "$name's manifest lacks $setting" ;; esac
  done
  case $manifest in *Microsoft.Windows.Common-Controls*) fail "$name's manifest asks for common controls" ;; esac
done
echo "icon, version information and manifest in $# programs"
