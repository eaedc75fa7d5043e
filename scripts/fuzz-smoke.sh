#!/usr/bin/env bash
# Runs every fuzz target in DIR for a short while; any crash fails.
set -euo pipefail
dir=$1
runs=${FUZZ_RUNS:-20000}
shopt -s nullglob
for f in "$dir"/fuzz_*; do
  [ -x "$f" ] || continue
  echo "fuzz: $(basename "$f") ($runs runs)"
  "$f" -runs="$runs" -max_len=4096 >/dev/null 2>"$dir/$(basename "$f").log" || {
    tail -40 "$dir/$(basename "$f").log"
    exit 1
  }
done
