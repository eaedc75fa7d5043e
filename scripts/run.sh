#!/usr/bin/env bash
# Sets up, builds and starts the configurator. Arguments go to the program,
# e.g. scripts/run.sh --demo, or scripts/run.sh --port /dev/ttyUSB0
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-deps.sh"
"$here/scripts/build.sh" "$here/build" -DNUV_TESTS=OFF -DNUV_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; starting on a virtual X server (xvfb-run)" >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$here/build/bin/nuvconfig" "$@"
fi
exec "$here/build/bin/nuvconfig" "$@"
