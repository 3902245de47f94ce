#!/usr/bin/env bash
# Runs the test suite of a build tree; further arguments go to ctest (-R to
# pick tests by name). Widget tests draw on Qt's offscreen platform, so no
# display is needed.
set -euo pipefail
build_dir=${1:-build}
shift || true
export QT_QPA_PLATFORM=offscreen
# Leaks inside the media libraries themselves are not ours to fix.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600 "$@"
