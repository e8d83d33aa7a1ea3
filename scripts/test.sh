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
# Now and then (about 2 in 10,000 processes on a loaded machine) Wine fails
# to create or start a test's process: a test gets one second try, and every
# test that needed it is named at the end. A test that fails twice fails the
# run.
log="Testing/orva-ctest.log"
mkdir -p Testing
status=0
ctest -j "$(nproc)" --output-on-failure --no-tests=error --repeat until-pass:2 "$@" 2>&1 | tee "$log" || status=$?
retried=$(sed -n -E 's/^[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$log" | sort -u)
if [ -n "$retried" ]; then
  echo "Tests that needed a second try:"
  for name in $retried; do
    if grep -q -E "^ +Test +#[0-9]+: $name \.+ +Passed" "$log"; then echo "  $name (passed on the second try)"; else echo "  $name (failed twice)"; fi
  done
fi
exit "$status"
