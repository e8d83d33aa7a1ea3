#!/usr/bin/env bash
# Plays any file ffmpeg decodes: ffmpeg sends its first video stream to the
# demo player as YUV4MPEG2 (4:2:0, 4:2:2 or 4:4:4 as the source has it;
# anything deeper than 8 bits as 10-bit 4:2:0).
#   bash scripts/play.sh FILE [demo options]    (bash scripts/demo.sh --help lists them)
#   BUILD_DIR   build folder (default: build)
set -euo pipefail
if [ $# -lt 1 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
  echo "usage: bash scripts/play.sh FILE [--size WxH] [--mode N] [--frames N] [--capture FILE.bmp] ..."
  [ $# -ge 1 ] && exit 0
  exit 2
fi
ORVA_CALLER_DIR=$PWD
cd "$(dirname "$0")/.."
name=$1
input=$1
shift
case "$input" in
  *://*) ;;
  /*) ;;
  *) input="$ORVA_CALLER_DIR/$input" ;;
esac
if [[ "$input" != *://* ]] && [ ! -r "$input" ]; then
  echo "play: cannot read $name" >&2
  exit 1
fi

if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
  echo "play: ffmpeg is missing; installing it"
  if ! bash scripts/install-deps.sh ffmpeg; then
    echo "play: ffmpeg could not be installed; install the Debian package ffmpeg and try again" >&2
    exit 1
  fi
fi

pix_fmt=$(ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of default=nw=1:nk=1 "$input" |
          head -n 1) || true
if [ -z "$pix_fmt" ]; then
  echo "play: ffmpeg finds no video stream in $name" >&2
  exit 1
fi
case "$pix_fmt" in
  *10le|*10be|*12le|*12be|*14le|*14be|*16le|*16be|p010*|p016*|p210*|p410*|y210*|x2rgb10*|x2bgr10*) out=yuv420p10le ;;
  yuv422p|yuvj422p|yuyv422|uyvy422|nv16) out=yuv422p ;;
  yuv444p|yuvj444p|gbrp|rgb24|bgr24|rgba|bgra|argb|abgr|rgb0|bgr0|0rgb|0bgr|nv24) out=yuv444p ;;
  *) out=yuv420p ;;
esac
echo "play: $name ($pix_fmt) goes to the player as $out"

ORVA_ARGS=(--input - "$@")
source scripts/player-run.sh
orva_player_prepare
ORVA_PLAYER=1
source scripts/prepare-build.sh
cmake --build "$BUILD_DIR" -j "$(nproc)" --target OrvaDemo OrvaDX11Renderer

# Limited-range codes, as the module's conversion expects, with interlaced
# frames converted field by field; -strict -1 lets the YUV4MPEG2 writer take
# 10-bit samples.
# ffmpeg's complaints that the pipe closed (the player stopped early, with
# --frames) are left out.
ffmpeg_log=$(mktemp)
set +e
ffmpeg -nostdin -v error -i "$input" -map 0:v:0 -vf scale=out_range=tv:interl=-1 -pix_fmt "$out" -strict -1 \
  -f yuv4mpegpipe - 2>"$ffmpeg_log" | orva_player_run
statuses=("${PIPESTATUS[@]}")
set -e
ffmpeg_errors=$(grep -v -e "Broken pipe" "$ffmpeg_log" || true)
rm -f "$ffmpeg_log"
[ -n "$ffmpeg_errors" ] && echo "$ffmpeg_errors" >&2
# A player that stopped first (a refused option, --frames) closes the pipe:
# ffmpeg's own failure is worth a line only when it said why.
if [ "${statuses[1]}" -ne 0 ] && [ "${statuses[0]}" -ne 0 ] && [ -n "$ffmpeg_errors" ]; then
  echo "play: ffmpeg stopped with status ${statuses[0]} while decoding $name" >&2
fi
exit "${statuses[1]}"
