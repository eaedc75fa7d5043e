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

# the dependencies: every runtime package the setup script names, the C and
# C++ libraries from dpkg-shlibdeps; PostgreSQL's driver only recommended
names() { tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$' | sort -u; }
depends=$(dpkg-deb -f "$deb" Depends | names)
recommends=$(dpkg-deb -f "$deb" Recommends | names)
expected=$(bash "$source/scripts/setup-deps.sh" --runtime | names)
missing=$(comm -13 <(echo "$depends") <(echo "$expected"))
[ -z "$missing" ] || fail "Depends lacks $missing: $(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6; do
  grep -qx "$lib" <<<"$depends" || fail "Depends lacks $lib: $(dpkg-deb -f "$deb" Depends)"
done
expected=$(bash "$source/scripts/setup-deps.sh" --recommends | names)
[ "$recommends" = "$expected" ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
grep -qx libqt5sql5-psql <<<"$recommends" || fail "libqt5sql5-psql not recommended"
grep -qx libqt5sql5-psql <<<"$depends" && fail "libqt5sql5-psql in Depends"
# a description of more than its summary line; a maintainer with an address
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "one-line description"
dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^,<]+ <[^@ ]+@[^@ ]+>$' ||
  fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
echo "size $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"

# Debian's own verdict, where lintian is installed: no error
if command -v lintian >/dev/null; then
  rc=0
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || rc=$?
  cat "$work/lintian.log"
  ! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"
  # 1 is errors found; anything else is lintian failing to check
  [ $rc -eq 0 ] || fail "lintian ended with $rc"
else
  echo "lintian not installed: the package is not checked by it"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/nuvconfig usr/bin/nuvsim usr/share/applications/nuvconfig.desktop \
  usr/share/icons/hicolor/scalable/apps/nuvconfig.svg \
  usr/share/doc/nuvconfig/copyright usr/share/doc/nuvconfig/changelog.gz \
  usr/share/man/man1/nuvconfig.1.gz usr/share/man/man1/nuvsim.1.gz \
  usr/lib/udev/rules.d/60-nuvconfig-serial.rules; do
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

# the programs are stripped: no debugging information, no symbol table
for p in "${programs[@]}"; do
  sections=$(readelf -S -W "$root/usr/bin/$p")
  ! grep -Eq ' \.(debug_info|symtab) ' <<<"$sections" || fail "usr/bin/$p is not stripped"
done
gzip -t "$root/usr/share/doc/nuvconfig/changelog.gz" || fail "changelog.gz"
zcat "$root/usr/share/doc/nuvconfig/changelog.gz" | head -n1 | grep -q '^nuvconfig (1\.0) ' ||
  fail "the changelog is not of nuvconfig 1.0"

# the udev rule gives the USB serial adapters' makers to dialout
rules="$root/usr/lib/udev/rules.d/60-nuvconfig-serial.rules"
for vendor in 0403 067b 10c4 1a86; do
  grep -Eq "ATTRS\{idVendor\}==\"$vendor\".*GROUP=\"dialout\", MODE=\"0660\"" "$rules" ||
    fail "no rule for USB vendor $vendor"
done
grep -Eq 'KERNEL=="ttyACM.*GROUP="dialout"' "$rules" || fail "no rule for CDC-ACM adapters"

if [ -f "$build/bin/nuvctl" ]; then
  help=$("$root/usr/bin/nuvctl" --help)
  page=$(zcat "$root/usr/share/man/man1/nuvctl.1.gz")
  # the manual page lists every exit code --help lists, with its name
  codes=$(sed -n '/^Exit codes:/,$p' <<<"$help" | awk '/^ *[0-9]+ /{print $1 " " $2}')
  [ "$(wc -l <<<"$codes")" -ge 10 ] || fail "exit codes in --help: $codes"
  while read -r code name; do
    grep -Fq "\\fB$code\\fR \\fI${name//-/\\-}\\fR" <<<"$page" ||
      fail "exit code $code $name not in the manual page"
  done <<<"$codes"
  # ... and every key of a real read, but the settings' own
  "$root/usr/bin/nuvsim" >"$work/sim.out" 2>/dev/null &
  sim=$!
  trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null; rm -rf "$work"' EXIT
  for _ in $(seq 100); do grep -q '^PORT ' "$work/sim.out" && break; sleep 0.1; done
  port=$(awk '/^PORT /{print $2}' "$work/sim.out")
  json=$(cd "$work" && HOME="$work" "$root/usr/bin/nuvctl" read --port "$port" --json 2>/dev/null) ||
    fail "nuvctl read from the package: $json"
  keys=$(sed 's/"settings":{[^}]*}//' <<<"$json" | grep -o '"[A-Za-z]*":' | tr -d '":' | sort -u)
  [ "$(wc -l <<<"$keys")" -ge 12 ] || fail "keys of the read: $keys"
  for key in $keys settings; do
    grep -Fq "\\fB$key\\fR" <<<"$page" || grep -Fxq ".B $key" <<<"$page" ||
      fail "JSON key $key not in the manual page"
  done
  echo "manual page: $(wc -l <<<"$codes") exit codes, $(wc -w <<<"$keys") keys of a read"

  # bash completion offers the commands and, for a lot, every option --help lists
  completion="$root/usr/share/bash-completion/completions/nuvctl"
  [ -f "$completion" ] || fail "no bash completion for nuvctl"
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    complete_words() {
      bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _nuvctl nuvctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sort -u
    }
    commands=$(sed -n '/^Commands:/,/^$/p' <<<"$help" | awk '/^  [a-z]/{print $1}' | sort -u)
    options=$(sed -n '/^Commands:/,/^Exit codes:/p' <<<"$help" | grep -o -- '--[a-z-]*' | sort -u)
    [ "$(complete_words nuvctl '')" = "$commands" ] ||
      fail "commands completed: $(complete_words nuvctl '' | xargs)"
    # every option --help names is offered after the command it belongs to
    offered=$(for c in $commands; do complete_words nuvctl "$c" --; done | sort -u)
    [ "$offered" = "$options" ] ||
      fail "options completed: $(xargs <<<"$offered"), --help: $(xargs <<<"$options")"
    [ "$(complete_words nuvctl re)" = "read" ] || fail "nuvctl re completes to $(complete_words nuvctl re)"
    echo "bash completion: $(wc -w <<<"$commands") commands, $(wc -w <<<"$options") options"
  else
    echo "bash-completion not installed: the completion is not tried"
  fi
fi
