#!/usr/bin/env bash
# Builds and saves the driver program editor with each of its charts into
# build/screenshots/ (on a virtual X server when one is installed, else
# offscreen). Usage: scripts/screenshots-editor.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUV_TESTS=ON
fi
cmake --build "$build" -j2 --target editor_screenshots
out="$build/screenshots"
mkdir -p "$out"
if command -v xvfb-run >/dev/null 2>&1; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/bin/editor_screenshots" "$out"
else
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software "$build/bin/editor_screenshots" "$out"
fi
echo "screenshots in $out"
