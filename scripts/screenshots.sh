#!/usr/bin/env bash
# Builds, runs the window on the simulator under Xvfb and saves PNG files of
# named states into build/screenshots/: the start with the mode dialog, design
# mode with a driver read, the configuration selection window, a lot running,
# a lot complete, a lot failure, a driver added to a list that could not be
# saved, an import reported, a lot waiting for a driver of its model, a lot
# standing because nothing of its last driver could be kept, a lot over three
# fixtures with their rows, a fixture whose adapter is gone, "Retry Print"
# with nothing printed yet, an export confirmed, "Select Port Manually" with
# several fixtures, the window at its smallest size in both modes, the sidebar
# before any driver and after a read, the selection filled by a barcode
# scanner, a firmware file refused, a design password typed twice, the window
# behind "Driver Programmed with new output values...", the network database
# named after a restart, a printer gone at "Retry Print", a printer port that
# cannot be opened, a failure at one of several fixtures standing named in the
# box, another fixture's driver in the sidebar, a lot over fixtures done,
# paused and aborted, a fixture's driver shown after the abort, and design mode with
# an MV1 driver and the two tallest sidebars (an MV5HP driver with NTC, and
# one that is also constant-voltage).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-deps.sh"
"$here/scripts/build.sh" "$here/build" -DNUV_TESTS=ON -DNUV_BENCH=OFF
out="$here/build/screenshots"
rm -rf "$out"
mkdir -p "$out"
NUV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.qpa.*=false" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$here/build/bin/tst_lotwindow" \
  lotOfThreeWithLabels readCheckFailureShowsRed renameAndDeletePersist \
  addedDriverNotSavedIsRed importsSurviveReloadsAndKill oneLotAtATime \
  lotStandsWhenNothingCanBeKept networkDatabaseNeverJoinsTheLocalList \
  printerGoneIsNeverASuccess filesAndFoldersThroughTheDialogs smallestWindowOverlapsNothing \
  sidebarBeforeAnyDriver "scannerBurstStartsTheLot:Return" firmwareRefusalSaysItsOwnReason \
  passwordSavedByReturnWhenEntriesAgree >"$out/run.log" 2>&1 || {
  echo "screenshots: the window run failed, see $out/run.log" >&2
  exit 1
}
NUV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.qpa.*=false" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$here/build/bin/tst_gangwindow" >>"$out/run.log" 2>&1 || {
  echo "screenshots: the fixtures run failed, see $out/run.log" >&2
  exit 1
}
NUV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.qpa.*=false" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$here/build/bin/tst_sidebarlayout" \
  "designModeFitsTheWindow:MV1 plain" "designModeFitsTheWindow:MV5HP with NTC" \
  "designModeFitsTheWindow:MV5HP with NTC, constant voltage" >>"$out/run.log" 2>&1 || {
  echo "screenshots: the sidebar run failed, see $out/run.log" >&2
  exit 1
}
NUV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.qpa.*=false" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$here/build/bin/tst_trimdialog" keysAndPlace \
  >>"$out/run.log" 2>&1 || {
  echo "screenshots: the editor run failed, see $out/run.log" >&2
  exit 1
}
ls -1 "$out"/*.png
