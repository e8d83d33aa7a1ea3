#!/usr/bin/env bash
# The main job: builds the module and the demo player, plays the built-in
# YUV test pattern through the module's conversion in a window (your X
# display when DISPLAY is set, else Xvfb; ORVA_HEADLESS=1 forces Xvfb) and
# captures the last picture.
#   BUILD_DIR   build folder (default: build)
#   arguments go to the demo (--help lists them); without --capture the
#   picture goes to <build>/bin/orva-demo.bmp
set -euo pipefail
ORVA_CALLER_DIR=$PWD
cd "$(dirname "$0")/.."
ORVA_ARGS=("$@")
source scripts/player-run.sh
orva_player_prepare
ORVA_PLAYER=1
source scripts/prepare-build.sh
orva_player_stop_in_background
orva_player_build
if [ -z "$orva_player_capture" ]; then
  orva_player_capture="$BUILD_DIR/bin/orva-demo.bmp"
  ORVA_ARGS+=(--capture "$orva_player_capture")
fi
orva_player_run </dev/null
