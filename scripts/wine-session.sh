# Sourced by the run scripts: starts Xvfb and a persistent wineserver for one
# Wine prefix and stops both when the calling shell exits.
#   ORVA_WINEPREFIX  prefix folder (default: <build>/wineprefix)
#   ORVA_DISPLAY     X display number (default: the first free one from 90)
#   ORVA_SCREEN      Xvfb screen size WxH (default 1920x1080)
#   ORVA_HEADLESS    when set, the players use Xvfb even with DISPLAY set
# `orva_session_start user-display` (the players) keeps the user's own X
# display when DISPLAY is set and ORVA_HEADLESS is not; the tests always run
# on their own Xvfb.

export WINEDEBUG=-all
# A crashing program ends at once instead of waiting in the debugger; no
# Gecko or Mono installers at prefix creation.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEPREFIX="${ORVA_WINEPREFIX:-$BUILD_DIR/wineprefix}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

orva_xvfb_pid=""
# Runs that share a prefix (two test runs on one build folder) share its
# wineserver: each run leaves a mark named after its shell's process, and
# only the last run to end stops the server. The marks are changed under a
# short-lived lock, so no daemon started later inherits it.
orva_session_marks="$WINEPREFIX.sessions"
orva_session_mark="$orva_session_marks/$$"

orva_session_stop() {
  (
    flock 9
    rm -f "$orva_session_mark"
    for mark in "$orva_session_marks"/*; do
      [ -e "$mark" ] || continue
      kill -0 "${mark##*/}" 2>/dev/null || rm -f "$mark"
    done
    if [ -z "$(ls -A "$orva_session_marks" 2>/dev/null)" ]; then
      "$WINESERVER" -k >/dev/null 2>&1 || true
      "$WINESERVER" -w >/dev/null 2>&1 || true
    fi
  ) 9>"$orva_session_marks.lock"
  if [ -n "$orva_xvfb_pid" ]; then
    kill "$orva_xvfb_pid" >/dev/null 2>&1 || true
    wait "$orva_xvfb_pid" 2>/dev/null || true
  fi
}

orva_session_start() {
  trap orva_session_stop EXIT
  if [ "${1:-}" = user-display ] && [ -n "${DISPLAY:-}" ] && [ -z "${ORVA_HEADLESS:-}" ]; then
    echo "Showing the window on your display $DISPLAY (ORVA_HEADLESS=1 keeps it off screen)"
  else
    local display="${ORVA_DISPLAY:-}"
    if [ -z "$display" ]; then
      display=90
      while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    fi
    Xvfb ":$display" -screen 0 "${ORVA_SCREEN:-1920x1080}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
    orva_xvfb_pid=$!
    export DISPLAY=":$display"
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
    if [ ! -e "/tmp/.X11-unix/X$display" ]; then
      echo "Xvfb did not start on :$display with a ${ORVA_SCREEN:-1920x1080} screen" >&2
      return 1
    fi
  fi

  mkdir -p "$(dirname "$WINEPREFIX")" "$orva_session_marks"
  (flock 9; : >"$orva_session_mark") 9>"$orva_session_marks.lock"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating Wine prefix $WINEPREFIX"
    "$WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
  fi
  # A persistent server and Wine's services, started with no pipe attached:
  # programs started later (by ninja or ctest) then cost ~0.1 s each and
  # nothing inherits the runner's output.
  # (A server still running for this prefix is simply reused.)
  "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
  # Wine's Direct3D keeps its command-stream thread (Wine's default, set
  # here so that a prefix changed by hand or by a benchmark gets it back).
  # Without it the player costs about 12 % less CPU per frame, but a picture
  # drawn on one thread and used on another comes out wrong (the demo's
  # captures) and device losses under load can hang: the README's
  # performance section has the figures.
  if ! grep -q '^"csmt"=dword:00000001' "$WINEPREFIX/user.reg" 2>/dev/null; then
    "$WINE" reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 1 /f </dev/null >/dev/null 2>&1 || true
  fi
}
