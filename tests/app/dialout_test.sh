#!/usr/bin/env bash
# An operator who is not root but in the dialout group reads a driver: nuvctl
# as the unprivileged user "nobody", on the simulator's pseudo-terminal given
# the group and mode the package's udev rule gives a USB adapter. Without the
# group (at once, the port unusable), or where the user may not write the lock
# directory, the port is not opened and the reason is stated. Needs root (to
# change users); exit 77 skips.
# dialout_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
rule="$source/packaging/60-nuvconfig-serial.rules"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: runs nuvctl as another user, which needs root"
  exit 77
fi
for tool in setpriv unshare mount; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool (util-linux)"; exit 77; }
done
getent group dialout >/dev/null || { echo "SKIP: no dialout group"; exit 77; }
user=nobody
group=$(id -gn "$user")
id -nG "$user" | grep -qw dialout && { echo "SKIP: $user is already in dialout"; exit 77; }

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/nuvdialout-XXXXXX")
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# the programs where the user can reach them (a build tree may be private),
# and a home of the user's own for the settings nuvctl keeps
chmod 755 "$work"
mkdir "$work/bin" "$work/home" "$work/nolock"
cp "$build/bin/nuvctl" "$build/bin/nuvsim" "$work/bin/"
chmod 755 "$work/bin" "$work/bin/"*
chown "$user:$group" "$work/home"
# the operator works in a folder of its own (the program writes files there)
cd "$work/home"

# the simulator as root: its pseudo-terminal is root's until given away
"$work/bin/nuvsim" --verbose >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q '^PORT ' "$work/sim.out" && break
  sleep 0.1
done
port=$(awk '/^PORT /{print $2}' "$work/sim.out")
[ -c "$port" ] || fail "nuvsim gave no port: $(cat "$work/sim.out" "$work/sim.err")"

# what the udev rule gives an adapter, read from the rule itself
groups=$(grep -o 'GROUP="[^"]*"' "$rule" | sort -u)
modes=$(grep -o 'MODE="[^"]*"' "$rule" | sort -u)
[ "$groups" = 'GROUP="dialout"' ] || fail "the rule gives groups $groups"
[ "$modes" = 'MODE="0660"' ] || fail "the rule gives modes $modes"
chgrp dialout "$port"
chmod 0660 "$port"

# the user's environment: its own home (a sanitizer build keeps its options)
user_env=(HOME="$work/home" PATH=/usr/bin:/bin)
[ -n "${ASAN_OPTIONS:-}" ] && user_env+=(ASAN_OPTIONS="$ASAN_OPTIONS")

# nuvctl read as the user; the setpriv argument chooses the groups
read_as_user() {
  local groups=$1
  setpriv --reuid="$user" --regid="$group" "$groups" --inh-caps=-all \
    env -i "${user_env[@]}" \
    "$work/bin/nuvctl" read --port "$port" --json --timeout 3
}

# not in dialout: the port stays closed and the answer says why
set +e
out=$(read_as_user --clear-groups 2>"$work/err")
rc=$?
set -e
[ $rc -eq 13 ] || fail "without dialout: exit $rc, $out $(cat "$work/err")"
grep -q '"exitName":"port-unusable"' <<<"$out" || fail "without dialout: $out"
grep -q 'dialout' <<<"$out" || fail "without dialout the message does not say why: $out"

# in dialout: the driver is read
set +e
out=$(read_as_user --groups=dialout 2>"$work/err")
rc=$?
set -e
[ $rc -eq 0 ] || fail "in dialout: exit $rc, $out $(cat "$work/err")"
grep -q '"barcode":"VQWB82405A00417"' <<<"$out" || fail "in dialout, not the driver: $out"
grep -q '"model":"VQD50W-1200-42"' <<<"$out" || fail "in dialout, not the driver: $out"
echo "read as $user in dialout: exit 0"

# ... and programmed, checked by the verification read
cp "$source/tests/fixtures/storage/list-two-models.json" "$work/home/list.json"
chmod 644 "$work/home/list.json"
set +e
out=$(setpriv --reuid="$user" --regid="$group" --groups=dialout --inh-caps=-all \
  env -i "${user_env[@]}" "$work/bin/nuvctl" program list.json --model VQD50W-1200-42 \
  --port "$port" --json --timeout 3 2>"$work/err")
rc=$?
set -e
[ $rc -eq 0 ] || fail "program in dialout: exit $rc, $out $(cat "$work/err")"
grep -q '"verdict":"Pass"' <<<"$out" || fail "program in dialout: $out"
echo "programmed as $user in dialout: exit 0"

# The lock directory not writable for the user (in a mount namespace of this
# test only): the serial port library would lock in /tmp instead, where no
# other program looks, so the port is not opened at all and the reason given.
lockdir=$(readlink -f /var/lock)
[ -d "$lockdir" ] || fail "no lock directory $lockdir"
requests_before=$(wc -l <"$work/sim.err")
set +e
out=$(unshare --mount --propagation private \
  bash -c 'mount --bind "$1" "$2" && shift 2 && "$@"' _ "$work/nolock" "$lockdir" \
  setpriv --reuid="$user" --regid="$group" --groups=dialout --inh-caps=-all \
  env -i "${user_env[@]}" \
  "$work/bin/nuvctl" read --port "$port" --json --timeout 3 2>"$work/err")
rc=$?
set -e
[ $rc -eq 4 ] || fail "lock directory not writable: exit $rc, $out $(cat "$work/err")"
grep -q "lock file cannot be made in $lockdir" <<<"$out" ||
  fail "lock directory not writable, the message does not say so: $out"
grep -q "lock file cannot be made" "$work/err" || fail "no warning on standard error: $(cat "$work/err")"
# nothing reached the driver: the port was never opened
sleep 0.5
[ "$(wc -l <"$work/sim.err")" -eq "$requests_before" ] ||
  fail "the port was used: $(tail -n +"$((requests_before + 1))" "$work/sim.err")"
echo "lock directory not writable: port left closed, reason stated"
