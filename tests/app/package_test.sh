#!/usr/bin/env bash
# The Debian packages as a station receives them: built with cpack from the
# build tree, unpacked with dpkg-deb -x into a temporary root, and their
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
# as Debian splits a tool from its window: the station without a window, the
# window, and the simulator (a test tool)
packages=(nuvctl nuvconfig nuvsim)
found=$(cd "$work/out" && ls -- *.deb | xargs)
[ "$found" = "nuvconfig_1.0_amd64.deb nuvctl_1.0_amd64.deb nuvsim_1.0_amd64.deb" ] ||
  fail "three packages expected, found: $found"
deb_of() { echo "$work/out/${1}_1.0_amd64.deb"; }

# each package's dependencies: the C, C++ and Qt libraries from
# dpkg-shlibdeps and what the setup script says it loads at run time, each
# package named once; PostgreSQL's driver only recommended
names() { tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$' || true; }
for p in "${packages[@]}"; do
  deb=$(deb_of "$p")
  all=$(dpkg-deb -f "$deb" Depends)
  twice=$(names <<<"$all" | sort | uniq -d | xargs)
  [ -z "$twice" ] || fail "$p: Depends names $twice twice: $all"
  depends=$(names <<<"$all" | sort -u)
  expected=$(bash "$source/scripts/setup-deps.sh" --runtime "$p" | names | sort -u)
  missing=$(comm -13 <(echo "$depends") <(echo "$expected") | xargs)
  [ -z "$missing" ] || fail "$p: Depends lacks $missing: $all"
  for lib in libc6 libstdc++6 libqt5core5a; do
    grep -qx "$lib" <<<"$depends" || fail "$p: Depends lacks $lib: $all"
  done
  recommends=$(dpkg-deb -f "$deb" Recommends | names | sort -u)
  expected=$(bash "$source/scripts/setup-deps.sh" --recommends "$p" | names | sort -u)
  [ "$recommends" = "$expected" ] || fail "$p: Recommends: $(dpkg-deb -f "$deb" Recommends)"
  ! grep -qx libqt5sql5-psql <<<"$depends" || fail "$p: libqt5sql5-psql in Depends"
  # a description of more than its summary line; a maintainer with an address
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "$p: one-line description"
  dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^,<]+ <[^@ ]+@[^@ ]+>$' ||
    fail "$p: Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
  echo "$p: size $(stat -c %s "$deb") bytes, installed $(dpkg-deb -f "$deb" Installed-Size) KiB"
  echo "$p: Depends: $all"
  case $p in
    nuvctl | nuvsim)
      # a fixture PC without a desktop installs no GUI stack
      gui=$(grep -E '^(libqt5(quick|qml|charts|multimedia)|qml-module-)' <<<"$depends" | xargs || true)
      [ -z "$gui" ] || fail "$p depends on $gui"
      ;;
    nuvconfig)
      grep -qx nuvctl <<<"$depends" || fail "nuvconfig does not depend on nuvctl (its udev rule)"
      ;;
  esac
done

# Debian's own verdict, where lintian is installed: no error, no warning
if command -v lintian >/dev/null; then
  for p in "${packages[@]}"; do
    rc=0
    lintian --tag-display-limit 0 "$(deb_of "$p")" >"$work/lintian.log" 2>&1 || rc=$?
    echo "lintian $p: $(wc -l <"$work/lintian.log") lines"
    cat "$work/lintian.log"
    ! grep -Eq '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings on $p"
    # 1 is errors found; anything else is lintian failing to check
    [ $rc -eq 0 ] || fail "lintian ended with $rc on $p"
  done
else
  echo "lintian not installed: the packages are not checked by it"
fi

# each package holds its own files
root="$work/root"
for p in "${packages[@]}"; do
  dpkg-deb -x "$(deb_of "$p")" "$root"
  case $p in
    nuvctl)
      files=(usr/bin/nuvctl usr/share/man/man1/nuvctl.1.gz
        usr/share/bash-completion/completions/nuvctl usr/lib/udev/rules.d/60-nuvconfig-serial.rules)
      ;;
    nuvconfig)
      files=(usr/bin/nuvconfig usr/share/applications/nuvconfig.desktop
        usr/share/icons/hicolor/scalable/apps/nuvconfig.svg usr/share/man/man1/nuvconfig.1.gz)
      ;;
    nuvsim) files=(usr/bin/nuvsim usr/share/man/man1/nuvsim.1.gz) ;;
  esac
  files+=("usr/share/doc/$p/copyright" "usr/share/doc/$p/changelog.gz")
  listing=$(dpkg-deb -c "$(deb_of "$p")" | awk '{print $6}' | sed 's|^\./||')
  for f in "${files[@]}"; do
    grep -qx "$f" <<<"$listing" || fail "$f not in the $p package"
  done
  gzip -t "$root/usr/share/doc/$p/changelog.gz" || fail "$p: changelog.gz"
  zcat "$root/usr/share/doc/$p/changelog.gz" | head -n1 | grep -q "^$p (1\.0) " ||
    fail "the changelog in $p is not of $p 1.0"
done
grep -qx 'Exec=nuvconfig' "$root/usr/share/applications/nuvconfig.desktop" || fail "desktop entry"
grep -qx 'Icon=nuvconfig' "$root/usr/share/applications/nuvconfig.desktop" || fail "desktop icon"
# the window's libraries stay out of the station without it
needed=$(readelf -d "$root/usr/bin/nuvctl" | awk '/NEEDED/{print $5}' | tr -d '[]' | xargs)
echo "nuvctl links: $needed"
! grep -Eq 'libQt5(Quick|Qml|Charts|Multimedia)' <<<"$needed" || fail "nuvctl links $needed"

# each program answers from the unpacked root, with no display and no build
# tree at hand (the build tree's folder is hidden by running from elsewhere)
programs=(nuvconfig nuvsim nuvctl)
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

# the udev rule gives the USB serial adapters' makers to dialout and to the
# user at the seat
rules="$root/usr/lib/udev/rules.d/60-nuvconfig-serial.rules"
for vendor in 0403 067b 10c4 1a86; do
  grep -Eq "ATTRS\{idVendor\}==\"$vendor\".*GROUP=\"dialout\", MODE=\"0660\"" "$rules" ||
    fail "no rule for USB vendor $vendor"
done
grep -Eq 'KERNEL=="ttyACM.*GROUP="dialout"' "$rules" || fail "no rule for CDC-ACM adapters"
[ "$(grep -c 'GROUP="dialout"' "$rules")" = "$(grep -c 'GROUP="dialout".*TAG+="uaccess"' "$rules")" ] ||
  fail "a rule of the udev file without TAG+=\"uaccess\""

help=$("$root/usr/bin/nuvctl" --help)
page=$(zcat "$root/usr/share/man/man1/nuvctl.1.gz")
# the manual page's sections, each a heading of its own (an include file's
# section marker at a line's end would print inside the section before)
headings=$(sed -n 's/^\.SH "*\([^"]*\)"*$/\1/p' <<<"$page" | paste -sd '|')
[ "$headings" = "NAME|SYNOPSIS|DESCRIPTION|OPTIONS|EXIT STATUS|JSON OUTPUT|FILES|EXAMPLES|SEE ALSO" ] ||
  fail "nuvctl(1) sections: $headings"
while read -r marker; do
  ! grep -Fq -- "$marker" <<<"$page" || fail "$marker printed inside a section of nuvctl(1)"
done < <(grep -E '^\[[A-Z ]+\]$' "$source/packaging/nuvctl.h2m")
# every option --help lists, under OPTIONS
options_section=$(sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' <<<"$page")
for option in $(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -o -- '--[a-z-]*' | sort -u); do
  grep -Fq -- "${option//-/\\-}" <<<"$options_section" || fail "$option not under OPTIONS in nuvctl(1)"
done
# the ports' identity keys
for key in vendorId productId serialNumber manufacturer description; do
  grep -Fxq ".B $key" <<<"$page" || fail "ports key $key not in nuvctl(1)"
done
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
