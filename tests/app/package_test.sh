#!/usr/bin/env bash
# The Debian package as a station receives it: built with cpack from the
# build tree, unpacked with dpkg-deb -x into a temporary root, and its
# programs started from there. package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/nuvpackage-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "one package expected, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# the dependencies are exactly the runtime packages the setup script names
expected=$(bash "$source/scripts/setup-deps.sh" --runtime | tr ',' '\n' | sort)
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ *$//' | sort)
[ "$depends" = "$expected" ] || fail "Depends: $(dpkg-deb -f "$deb" Depends)"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/nuvconfig usr/bin/nuvsim usr/share/applications/nuvconfig.desktop \
  usr/share/icons/hicolor/scalable/apps/nuvconfig.svg; do
  [ -f "$root/$f" ] || fail "$f not in the package"
done
grep -qx 'Exec=nuvconfig' "$root/usr/share/applications/nuvconfig.desktop" || fail "desktop entry"
grep -qx 'Icon=nuvconfig' "$root/usr/share/applications/nuvconfig.desktop" || fail "desktop icon"

# each program answers from the unpacked root, with no display and no build
# tree at hand (the build tree's folder is hidden by running from elsewhere)
programs=(nuvconfig nuvsim)
[ -f "$build/bin/nuvctl" ] && programs+=(nuvctl)
for p in "${programs[@]}"; do
  [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p not executable"
  out=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/$p" --version) ||
    fail "$p --version failed"
  [ "$out" = "$p 1.0" ] || fail "$p --version printed '$out'"
  echo "$out"
done
