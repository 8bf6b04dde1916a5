#!/usr/bin/env bash
# Builds quelm_VERSION_ARCH.deb in the project folder, and prints its name,
# from a release build installed under /usr: the program, its man page, its
# pictures in /usr/share/quelm, the licence and the changelog.
#
# packaging/build-deb.sh         for this machine's architecture
# packaging/build-deb.sh ARCH    for another, one that cmake/toolchains/ has a
#                                file for (arm64, armhf), by its cross compiler
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -n '1s/^quelm (\([^)]*\)).*/\1/p' packaging/changelog)
maintainer=$(sed -n 's/^ -- \(.*>\)  .*/\1/p' packaging/changelog | head -n 1)
if [ $# -gt 0 ]; then
  arch=$1
  build=build-deb-$arch
  cross=(--toolchain "cmake/toolchains/$arch.cmake")
  # dpkg-buildflags and dpkg-shlibdeps then speak for the target.
  export DEB_HOST_ARCH=$arch
  strip=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-strip
else
  arch=$(dpkg --print-architecture)
  build=build-deb
  cross=()
  strip=strip
fi
# Laid out as a source package's debian/quelm, where dpkg-shlibdeps expects it.
stage=$build/pkg/debian/quelm

# Debian's hardening flags, as a package built by debhelper gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DQUELM_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUELM_STATIC=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target quelm >&2
rm -rf "$stage"
DESTDIR="$PWD/$stage" cmake --install "$build" >/dev/null

"$strip" --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/quelm"
gzip -9n "$stage/usr/share/man/man1/quelm.1"
doc=$stage/usr/share/doc/quelm
install -d "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
gzip -9nc packaging/changelog >"$doc/changelog.gz"

overrides=$stage/usr/share/lintian/overrides
install -d "$overrides"
# The order form's comment prompt is the group's own text, spelling and all.
echo "quelm: spelling-error-in-binary alot a lot [usr/bin/quelm]" >"$overrides/quelm"

# The libraries that the program links against, as dpkg-shlibdeps names them;
# it wants a source package's control file, so it is given a minimal one.
shlibs=$build/pkg
printf 'Source: quelm\n\nPackage: quelm\nArchitecture: any\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O -edebian/quelm/usr/bin/quelm | sed -n 's/^shlibs:Depends=//p')

install -d "$stage/DEBIAN"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/bin/quelm"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: quelm
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: misc
Priority: optional
Description: caller program of the Quelm art group for bulletin boards
 A full-screen colour main menu on an 80 x 25 text screen in any terminal,
 from which callers apply to join the Quelm art group or order screens for
 their bulletin board (the answers are saved as text files), read the
 group's information screens and view its ANSI art.
 .
 It runs in xterm, tmux, the Linux console or over ssh, and as a door
 under bulletin-board software.
CONTROL
chmod 0644 "$stage/DEBIAN/control"

deb=quelm_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
