#!/usr/bin/env bash
# The main job: builds the module and plays the demo video through it in a
# window (under Wine, in Xvfb), then captures the picture on the screen.
#   BUILD_DIR   build folder (default: build)
#   arguments go to the demo (--frames N, --size WxH, --hdr10, --capture file.bmp)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prepare-build.sh
cmake --build "$BUILD_DIR" -j "$(nproc)" --target OrvaDemo OrvaDX11Renderer
cd "$BUILD_DIR/bin"
status=0
"$WINE" OrvaDemo.exe "$@" </dev/null || status=$?
if [ -f orva-demo.bmp ]; then
  /usr/bin/python3 -c "from PIL import Image; Image.open('orva-demo.bmp').save('orva-demo.png')" 2>/dev/null &&
    echo "demo: picture saved as $BUILD_DIR/bin/orva-demo.png"
fi
exit $status
