#!/usr/bin/env bash
# Runs the whole test suite of a build tree. Widget tests draw on Qt's
# offscreen platform, so no display is needed.
set -euo pipefail
build_dir=${1:-build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" --timeout 600
