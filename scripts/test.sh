#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (benchmarks compiled too) and a build with the address and
# undefined-behaviour sanitizers, where any report fails the run. In both, the number tables run once more under
# the German locale (decimal comma) that install-deps makes; a machine without it fails instead of skipping.
# Last, the README's install recipes run as written (scripts/check-readme.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" --tests
"$here/scripts/check-windows.sh" # early: a call only POSIX has fails the run in a minute or two
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# BUILD_TESTING spelt out: run.sh switches it off in the same build directory.
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL08_BENCH=ON -DBUILD_TESTING=ON >/dev/null
cmake --build "$here/build" -j"$jobs"
(cd "$here/build" && ctest --output-on-failure -j"$jobs")

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZEL08_SANITIZE=ON -DZEL08_BENCH=OFF \
    -DBUILD_TESTING=ON >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
(cd "$here/build-asan" && ctest --output-on-failure -j"$jobs")

# The README's install recipes, as written, for both prefixes.
"$here/scripts/check-readme.sh"
