#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: a plain build, then the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# run of every fuzz target.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$here/scripts/setup-deps.sh"

echo "== formatting"
(cd "$here" && git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror)

echo "== plain build"
"$here/scripts/build.sh" "$here/build-test" -DNUV_TESTS=ON -DNUV_BENCH=ON
(cd "$here/build-test" && ctest --output-on-failure -j "$jobs")

echo "== sanitizer build"
"$here/scripts/build.sh" "$here/build-asan" -DNUV_TESTS=ON -DNUV_BENCH=OFF -DNUV_SANITIZE=ON
(cd "$here/build-asan" && ctest --output-on-failure -j "$jobs")

echo "== fuzz targets"
CC=clang CXX=clang++ "$here/scripts/build.sh" "$here/build-fuzz" \
    -DNUV_TESTS=OFF -DNUV_BENCH=OFF -DNUV_FUZZ=ON
"$here/scripts/fuzz-smoke.sh" "$here/build-fuzz/bin"
echo "== all tests passed"
