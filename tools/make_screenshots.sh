#!/bin/sh
# Makes the README's screenshots from the program's real screens: runs the
# program in-process on a fixed script of keys (quelm_dump_session), then draws
# the pages it wrote as PNG in the VGA font (screen_to_png.py).
#
#     tools/make_screenshots.sh
#
# Writes docs/screenshots/main-menu.png, application-form.png and picture.png.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/docs/screenshots"
# python3-pil draws the PNG; console-setup-linux carries the VGA font.
packages="cmake g++ python3-pil console-setup-linux"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
  else
    echo "The screenshots need:$missing. Run: sudo apt-get install$missing" >&2
    exit 1
  fi
fi

cmake -S "$root" -B "$root/build-shots" -DQUELM_TESTS=OFF >/dev/null
cmake --build "$root/build-shots" -j2 --target quelm_dump_session >/dev/null

pages=$(mktemp -d)
trap 'rm -rf "$pages"' EXIT
"$root/build-shots/tools/quelm_dump_session" "$pages" "$root/pictures" >/dev/null

mkdir -p "$out"
# Debian's python3-pil belongs to the system's interpreter, whatever python3 the PATH finds first.
/usr/bin/python3 "$root/tools/screen_to_png.py" -o "$out" \
  "$pages/main-menu.page" "$pages/application-form.page" "$pages/picture.page"
if command -v optipng >/dev/null 2>&1; then
  optipng -quiet -o7 -strip all "$out/main-menu.png" "$out/application-form.png" "$out/picture.png"
fi
