#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
#   BUILD_DIR   build folder (default: build)
#   extra arguments go to ctest (for example -R Logging)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prepare-build.sh
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
ctest -j "$(nproc)" --output-on-failure --no-tests=error "$@"
