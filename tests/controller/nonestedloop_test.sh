#!/usr/bin/env bash
# No serial answer's handler in the controller waits in a loop of its own:
# no nested event loop, no exec(), no processEvents, no waitFor... anywhere
# under src/controller. A look-up or a question answers by a signal instead.
set -u
src="$1/src/controller"
[ -d "$src" ] || { echo "no $src"; exit 1; }
found=$(grep -rnE 'QEventLoop|[.>]exec\(|processEvents|waitFor[A-Z][A-Za-z]*\(' "$src")
if [ -n "$found" ]; then
    echo "a nested wait in the controller:"
    echo "$found"
    exit 1
fi
exit 0
