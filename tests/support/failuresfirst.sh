#!/bin/bash
# Runs one test program within LIMIT seconds. A failing run shows its failures
# first, before the messages of the cases that passed; the whole output follows.
# usage: failuresfirst.sh LIMIT PROGRAM [ARGS...]
limit=$1
shift
log=$(mktemp "${TMPDIR:-/tmp}/nuv-test-XXXXXX.log") || exit 1
trap 'rm -f "$log"' EXIT
timeout -k 10 "$limit" "$@" >"$log" 2>&1
rc=$?
if [ "$rc" -ne 0 ]; then
    echo "==== $(basename "$1") ${*:2} failed, exit $rc$([ "$rc" -eq 124 ] && echo ": over ${limit} s") ===="
    grep -E -A3 '^(FAIL!|XPASS|QFATAL)|Received a fatal error|ERROR: AddressSanitizer|runtime error:|LeakSanitizer' "$log" | head -80
    echo "==== the last lines ===="
    tail -n 15 "$log"
    echo "==== the whole output ===="
fi
cat "$log"
exit "$rc"
