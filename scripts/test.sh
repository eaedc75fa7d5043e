#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build, then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
# the tests mostly wait on paced serial lines: twice as many as cores keeps both busy
test_jobs=$((jobs * 2))
"$here/scripts/setup-deps.sh"

echo "== formatting"
(cd "$here" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror)

# Qt 5.15 has no QML formatter: the user interface's files keep one plain
# style instead (no tabs, no trailing blanks, a final newline, indentation by
# four spaces except where a line continues an open bracket or an operator).
qml_style=$(cat <<'PY'
import re, sys
bad = 0
def say(path, n, why):
    global bad
    bad += 1
    print("%s:%d: %s" % (path, n, why))
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    if text and not text.endswith("\n"):
        say(path, text.count("\n") + 1, "no newline at the end")
    if text.endswith("\n\n"):
        say(path, text.count("\n"), "blank lines at the end")
    depth = 0
    prev = ""
    for n, line in enumerate(text.splitlines(), 1):
        if "\t" in line:
            say(path, n, "tab")
        if line != line.rstrip():
            say(path, n, "trailing whitespace")
        body = line.strip()
        indent = len(line) - len(line.lstrip(" "))
        continued = (depth > 0 or re.search(r"([,+\-*/%=?:&|<>!]|\b(return|var))$", prev)
                     or re.match(r"(&&|\|\||\?|:|\+|-|\*|/|\.)", body))
        if body and not continued and indent % 4 != 0:
            say(path, n, "indentation not a multiple of 4")
        code = re.sub(r'"(\\.|[^"\\])*"|\'(\\.|[^\'\\])*\'|//.*$', '""', body)
        if not code.startswith("*") and not code.startswith("/*"):
            depth = max(0, depth + code.count("(") + code.count("[")
                        - code.count(")") - code.count("]"))
        prev = code
sys.exit(1 if bad else 0)
PY
)
mapfile -t qml_files < <(cd "$here" && git ls-files '*.qml' '*.js')
(cd "$here" && python3 -c "$qml_style" "${qml_files[@]}")

echo "== qmllint"
if ! command -v qmllint >/dev/null 2>&1; then
  echo "qmllint is missing: install qtdeclarative5-dev-tools" >&2
  exit 1
fi
(cd "$here" && qmllint "${qml_files[@]}")

echo "== plain build"
"$here/scripts/build.sh" "$here/build-test" -DNUV_TESTS=ON -DNUV_BENCH=ON
(cd "$here/build-test" && ctest --output-on-failure -j "$test_jobs")

echo "== sanitizer build"
# -O1 and line tables only: the sanitizers' reports keep their lines, the build is quicker
"$here/scripts/build.sh" "$here/build-asan" -DNUV_TESTS=ON -DNUV_BENCH=OFF -DNUV_SANITIZE=ON \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
(cd "$here/build-asan" && ctest --output-on-failure -j "$test_jobs")

echo "== fuzz targets"
CC=clang CXX=clang++ "$here/scripts/build.sh" "$here/build-fuzz" \
    -DNUV_TESTS=OFF -DNUV_BENCH=OFF -DNUV_FUZZ=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
"$here/scripts/fuzz-smoke.sh" "$here/build-fuzz/bin"
echo "== all tests passed"
