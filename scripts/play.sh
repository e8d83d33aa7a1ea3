#!/usr/bin/env bash
# Plays any file ffmpeg decodes: ffmpeg sends its first video stream to the
# demo player as YUV4MPEG2 with the decoder's own codes (4:2:0, 4:2:2 and
# 4:4:4 as they come, full range included; anything deeper than 8 bits as
# 10-bit 4:2:0), and the stream's colour tags and HDR10 metadata, read with
# ffprobe, go to the player as its options (the viewer's own come after them
# and win).
#   bash scripts/play.sh [options] FILE [options]   (--help lists the options)
#   BUILD_DIR   build folder (default: build)
set -euo pipefail
ORVA_CALLER_DIR=$PWD
cd "$(dirname "$0")/.."

# The player's options that take a value, to tell the file name from them.
with_value=" --mode --rotate --brightness --contrast --saturation --tint --size --frames --capture --reference
  --log-level --reset-at --matrix --range --chroma-location --transfer --hdr10-metadata --shot-folder --name
  --duration --seek-request "
with_value=" $(echo $with_value) "  # one blank between names
name=""
viewer_args=()
help=0
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) help=1 ;;
    --input)
      echo "play: the file name is given without --input (play.sh sets it)" >&2
      exit 2 ;;
    --*)
      viewer_args+=("$1")
      if [[ "$with_value" == *" $1 "* ]] && [ $# -gt 1 ]; then viewer_args+=("$2"); shift; fi ;;
    *)
      if [ -n "$name" ]; then
        echo "play: one file at a time ($name, then $1)" >&2
        exit 2
      fi
      name=$1 ;;
  esac
  shift
done

if [ "$help" = 1 ] || [ -z "$name" ]; then
  echo "usage: bash scripts/play.sh [options] FILE [options]"
  if [ "$help" = 0 ]; then
    echo "(bash scripts/play.sh --help lists the options)"
    exit 2
  fi
  ORVA_ARGS=()
  source scripts/player-run.sh
  ORVA_PLAYER=1
  source scripts/prepare-build.sh
  orva_player_build >/dev/null
  # The player's own list, without --input (this script gives it).
  (cd "$BUILD_DIR/bin" && "$WINE" OrvaDemo.exe --help) |
    sed -e '/^  --input /,/^                         without it/d' -e '/^  --seek-request /,/^                         FILE for/d' -e 's/^usage: OrvaDemo \[options\]/options (before or after FILE):/'
  exit 0
fi

input=$name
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

# One look at the file: the first video stream's layout and colour tags, the
# container's duration, whether there is audio, and the HDR10 side data (of
# the stream, else of its first frame).
probe_log=$(mktemp)
streams=$(ffprobe -v error -show_streams -show_format -of json "$input" 2>"$probe_log") || true
probe=$(/usr/bin/python3 scripts/play-probe.py streams <<<"$streams") || true
if [[ "$probe" != pix_fmt=* ]]; then
  why=$(grep -v '^$' "$probe_log" | tail -n 1 || true)
  rm -f "$probe_log"
  echo "play: ffmpeg finds no video stream in $name${why:+ ($why)}" >&2
  exit 1
fi
rm -f "$probe_log"
declare -A tag=()
while IFS='=' read -r key value; do tag[$key]=$value; done <<<"$probe"
if [ "${tag[transfer]:-}" = pq ] && [ -z "${tag[hdr10]:-}" ]; then
  frame=$(ffprobe -v error -select_streams v:0 -read_intervals "%+#1" -show_frames -of json "$input" 2>/dev/null) ||
    true
  tag[hdr10]=$(/usr/bin/python3 scripts/play-probe.py frame <<<"$frame") || true
fi

pix_fmt=${tag[pix_fmt]}
case "$pix_fmt" in
  yuv420p|yuv422p|yuv444p|yuv420p10le|yuvj420p|yuvj422p|yuvj444p) out=$pix_fmt ;;
  *10le|*10be|*12le|*12be|*14le|*14be|*16le|*16be|p010*|p016*|p210*|p410*|y210*|x2rgb10*|x2bgr10*) out=yuv420p10le ;;
  yuyv422|uyvy422|nv16) out=yuv422p ;;
  gbrp|rgb24|bgr24|rgba|bgra|argb|abgr|rgb0|bgr0|0rgb|0bgr|nv24) out=yuv444p ;;
  *) out=yuv420p ;;
esac
if [ "$out" = "$pix_fmt" ]; then
  echo "play: $name ($pix_fmt) goes to the player as it is"
else
  echo "play: $name ($pix_fmt) goes to the player as $out"
fi
[ -n "${tag[audio]:-}" ] && echo "play: $name has audio; audio is not played"

# What the file says, then what the viewer says.
file_args=(--name "$name")
[ -n "${tag[matrix]:-}" ] && file_args+=(--matrix "${tag[matrix]}")
[ -n "${tag[range]:-}" ] && file_args+=(--range "${tag[range]}")
[ -n "${tag[chroma]:-}" ] && file_args+=(--chroma-location "${tag[chroma]}")
[ -n "${tag[transfer]:-}" ] && file_args+=(--transfer "${tag[transfer]}")
[ -n "${tag[hdr10]:-}" ] && file_args+=(--hdr10-metadata "${tag[hdr10]}")
[ -n "${tag[duration]:-}" ] && file_args+=(--duration "${tag[duration]}")
ORVA_ARGS=(--input - "${file_args[@]}" "${viewer_args[@]}")
source scripts/player-run.sh
orva_player_prepare
ORVA_PLAYER=1
source scripts/prepare-build.sh
orva_player_stop_in_background
orva_player_build

# Interlaced frames that need a new layout are converted field by field;
# -strict -1 lets the YUV4MPEG2 writer take 10-bit samples.
filter=()
[ "$out" != "$pix_fmt" ] && filter=(-vf scale=interl=-1)
ffmpeg_log=$(mktemp)
# The player asks for a new position by writing its seconds to this file:
# the decoder starts again there, behind a new stream header.
seek_request=$(mktemp -u)
ORVA_ARGS+=(--seek-request "$seek_request")
decode() {
  local start="" child status=0
  while :; do
    ffmpeg -nostdin -v error ${start:+-ss "$start"} -i "$input" -map 0:v:0 "${filter[@]}" -pix_fmt "$out" \
      -strict -1 -f yuv4mpegpipe - 2>>"$ffmpeg_log" &
    child=$!
    while kill -0 "$child" 2>/dev/null && [ ! -s "$seek_request" ]; do sleep 0.05; done
    if [ -s "$seek_request" ]; then
      start=$(head -n 1 "$seek_request")
      rm -f "$seek_request"
      kill "$child" 2>/dev/null || true
      wait "$child" 2>/dev/null || true
      continue
    fi
    wait "$child" || status=$?
    return "$status"
  done
}
set +e
decode | orva_player_run
statuses=("${PIPESTATUS[@]}")
set -e
rm -f "$seek_request" "$seek_request.new"
# ffmpeg's complaints that the pipe closed (the player stopped early:
# --frames, q) are left out.
ffmpeg_errors=$(grep -v -e "Broken pipe" -e "^Error writing trailer" -e "^Error closing file" -e "received signal 15" \
                 "$ffmpeg_log" || true)
rm -f "$ffmpeg_log"
player_status=${statuses[1]}
# ffmpeg ended by a signal other than the closed pipe, or with errors of its
# own: what was got has been shown; one line says what went wrong.
if [ "${statuses[0]}" -gt 128 ] && [ "${statuses[0]}" -ne 141 ]; then
  echo "play: ffmpeg was ended by signal $((statuses[0] - 128)) while decoding $name" >&2
  [ "$player_status" -eq 0 ] && player_status=1
elif [ -n "$ffmpeg_errors" ]; then
  echo "play: decoding $name went wrong: $(echo "$ffmpeg_errors" | tail -n 1)" >&2
  [ "$player_status" -eq 0 ] && player_status=1
fi
exit "$player_status"
