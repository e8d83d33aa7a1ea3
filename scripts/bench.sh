#!/usr/bin/env bash
# Builds everything, runs every benchmark (build/bin/bench_*) under Wine and
# the playback comparison with mpv, and prints one table of the figures with
# their references measured in the same run; writes <build>/bench/bench.json
# and <build>/bench/bench.png.
#   BUILD_DIR      build folder (default: build)
#   ORVA_SCREEN    Xvfb screen (default 3904x2256: room for a 3840 x 2160 window)
#   ORVA_BENCH_E2E set to 0 to leave out the playback comparison
set -euo pipefail
cd "$(dirname "$0")/.."
export ORVA_SCREEN="${ORVA_SCREEN:-3904x2256}"

# mpv and ffmpeg for the playback comparison (the rest comes with the build).
e2e=${ORVA_BENCH_E2E:-1}
missing=()
for tool in mpv ffmpeg; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ "$e2e" != 0 ] && [ ${#missing[@]} -gt 0 ]; then
  if ! bash scripts/install-deps.sh "${missing[@]}"; then
    echo "bench: ${missing[*]} could not be installed; the playback comparison is left out"
    e2e=0
  fi
fi

source scripts/prepare-build.sh
cmake --build "$BUILD_DIR" -j "$(nproc)"
out="$BUILD_DIR/bench"
mkdir -p "$out"
lines="$out/bench-lines.txt"
: >"$lines"

cd "$BUILD_DIR/bin"
# The first window, swap chain and device of a new prefix and X server, alone.
"$WINE" OrvaDemo.exe --frames 3 </dev/null >/dev/null 2>&1 || true
status=0
for bench in bench_*.exe; do
  echo "== ${bench%.exe}"
  if ! "$WINE" "$bench" </dev/null 2>&1 | tee -a "$lines"; then
    echo "bench: ${bench%.exe} failed"
    status=1
  fi
done

if [ "$e2e" != 0 ]; then
  echo "== playback, demo against mpv"
  if ! /usr/bin/python3 "$ROOT/scripts/bench-e2e.py" --stream-dir "$out" \
      --wine "$WINE" --demo-dir "$BUILD_DIR/bin" --prefix "$WINEPREFIX" 2>&1 | tee -a "$lines"; then
    echo "bench: the playback comparison failed"
    status=1
  fi
fi

echo
/usr/bin/python3 "$ROOT/scripts/bench-report.py" "$lines" "$out"
exit "$status"
