#!/usr/bin/env bash
# A program's manual page, from its --help and --version (so the options and
# nuvctl's exit codes stay in step with the program) and an include file for
# what --help does not say; compressed as Debian's man wants it.
# manpage.sh PROGRAM INCLUDE OUT
set -euo pipefail
program=$1
include=$2
out=$3
name=$(basename "$program")
# by name from PATH, so the page says "nuvctl", not the build tree's path;
# no display, and no leak report from a sanitizer build
page=$(PATH="$(dirname "$program"):$PATH" ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen \
  help2man --no-info --no-discard-stderr --section=1 --include="$include" "$name")
# the exit-code table ("  4  no-driver   meaning") as a section of its own,
# each code tagged with its number and name
page=$(awk '
  /^\.S[HS] "?Exit codes:"?$/ { print ".SH \"EXIT STATUS\""; exits = 1; next }
  /^\.S[HS] / { exits = 0 }
  exits && /^[0-9]+$/ { code = $0; next }
  exits && code != "" {
    n = index($0, "  ")
    tag = n ? substr($0, 1, n - 1) : $0
    rest = n ? substr($0, n) : ""
    sub(/^ +/, "", rest)
    print "\\fB" code "\\fR \\fI" tag "\\fR"
    if (rest != "") print rest
    code = ""
    next
  }
  { print }' <<<"$page")
[ -n "$page" ] || { echo "manpage.sh: no page for $name" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
gzip -9n <<<"$page" >"$out.tmp"
mv "$out.tmp" "$out"
