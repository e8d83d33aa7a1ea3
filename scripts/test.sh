#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
#   BUILD_DIR   build folder (default: build)
#   extra arguments go to ctest (for example -R Logging)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prepare-build.sh
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
# The first windows, swap chains and devices of a new Wine prefix and X
# server are made once here, alone, rather than by several tests at once.
(cd bin && "$WINE" OrvaDemo.exe --frames 3 --capture warm-up.bmp </dev/null >/dev/null 2>&1) || true
# Wine's process teardown now and then hangs or crashes after a test program
# has reported (seen about once in a few hundred processes on a loaded
# machine); a test is tried up to three times before it counts as failed.
ctest -j "$(nproc)" --output-on-failure --no-tests=error --repeat until-pass:3 "$@"
