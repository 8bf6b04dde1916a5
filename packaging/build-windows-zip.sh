#!/usr/bin/env bash
# Builds quelm_VERSION_windows-x64.zip in the project folder, and prints its
# name, from the Windows build in build-windows: the program, the pictures
# beside it (where it looks for them), the README's Windows section and the
# licence, the text files with Windows' line ends.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-windows
version=$(sed -n '1s/^quelm (\([^)]*\)).*/\1/p' packaging/changelog)
name=quelm-$version
stage=$build/zip/$name
zip=quelm_${version}_windows-x64.zip

rm -rf "$build/zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/quelm.exe" "$build/quelm.exe"
cp pictures/*.ans "$stage/"
# The section from its heading to the next one of its level.
awk '/^## On Windows/ { keep = 1; print; next } keep && /^## / { exit } keep' README.md |
  sed 's/$/\r/' >"$stage/README-Windows.txt"
[ -s "$stage/README-Windows.txt" ] || { echo "README.md has no section '## On Windows'" >&2; exit 1; }
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
rm -f "$zip"
(cd "$build/zip" && zip -X -q -r "../../$zip" "$name")
echo "$zip"
