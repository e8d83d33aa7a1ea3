# Sourced by the players (demo.sh, play.sh) from the repository root, with
# the player's arguments in ORVA_ARGS (an array) and the caller's folder in
# ORVA_CALLER_DIR:
#   - file names the viewer gave (--input, --capture, --reference,
#     --shot-folder) become absolute, since the demo runs in the build
#     folder; the s key's screenshots go to the caller's folder;
#   - the scripts' own X screen is made large enough for the window asked for;
#   - orva_player_run runs the demo and then names only the files this run wrote.

orva_player_capture=""
orva_player_reference=""

orva_player_absolute() {
  case "$1" in
    -|/*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$ORVA_CALLER_DIR" "$1" ;;
  esac
}

orva_player_prepare() {
  local i size="1280x720" shots=""
  for ((i = 0; i < ${#ORVA_ARGS[@]}; i++)); do
    case "${ORVA_ARGS[i]}" in
      --input|--capture|--reference|--shot-folder)
        [ "${ORVA_ARGS[i]}" = --shot-folder ] && shots=1
        if [ $((i + 1)) -lt ${#ORVA_ARGS[@]} ] && [ -n "${ORVA_ARGS[i + 1]}" ]; then
          ORVA_ARGS[i + 1]=$(orva_player_absolute "${ORVA_ARGS[i + 1]}")
          [ "${ORVA_ARGS[i]}" = --capture ] && orva_player_capture=${ORVA_ARGS[i + 1]}
          [ "${ORVA_ARGS[i]}" = --reference ] && orva_player_reference=${ORVA_ARGS[i + 1]}
        fi
        i=$((i + 1)) ;;
      --size) size="${ORVA_ARGS[i + 1]:-}"; i=$((i + 1)) ;;
    esac
  done
  [ -z "$shots" ] && ORVA_ARGS+=(--shot-folder "$ORVA_CALLER_DIR")
  # Room for the window's frame and title bar around the client area; a size
  # the demo will refuse anyway changes nothing.
  if [ -z "${ORVA_SCREEN:-}" ] && [[ "$size" =~ ^([0-9]{1,5})x([0-9]{1,5})$ ]]; then
    local width=$((10#${BASH_REMATCH[1]} + 64)) height=$((10#${BASH_REMATCH[2]} + 96))
    [ "$width" -lt 1920 ] && width=1920
    [ "$height" -lt 1080 ] && height=1080
    export ORVA_SCREEN="${width}x${height}"
  fi
}

# Called once the Wine session is up: the session is stopped after the
# player in the background (the server and Xvfb take about a second to
# end), so the shell returns as soon as the player has.
orva_player_stop_in_background() {
  trap 'orva_session_stop </dev/null >/dev/null 2>&1 &' EXIT
}

# Builds the player; a build with nothing to do prints nothing.
orva_player_build() {
  local log status=0
  log=$(mktemp)
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target OrvaDemo OrvaDX11Renderer >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^ninja: no work to do" "$log"; then cat "$log"; fi
  rm -f "$log"
  return "$status"
}

# Runs the demo with ORVA_ARGS, standard input as given by the caller.
orva_player_run() {
  local marker status=0
  marker=$(mktemp)
  (cd "$BUILD_DIR/bin" && "$WINE" OrvaDemo.exe "${ORVA_ARGS[@]}") || status=$?
  local file
  for file in "$orva_player_capture" "$orva_player_reference"; do
    [ -n "$file" ] && [ -f "$file" ] && [ "$file" -nt "$marker" ] || continue
    echo "demo: picture saved as $file"
    case "$file" in *.png|*.PNG) continue ;; esac
    local png="${file%.*}.png"
    if /usr/bin/python3 -c "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])" \
        "$file" "$png" 2>/dev/null; then
      echo "demo: also as $png"
    fi
  done
  rm -f "$marker"
  return $status
}
