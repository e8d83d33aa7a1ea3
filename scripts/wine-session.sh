# Sourced by the run scripts: starts Xvfb and a persistent wineserver for one
# Wine prefix and stops both when the calling shell exits.
#   ORVA_WINEPREFIX  prefix folder (default: <build>/wineprefix)
#   ORVA_DISPLAY     X display number (default: the first free one from 90)

export WINEDEBUG=-all
# A crashing program ends at once instead of waiting in the debugger; no
# Gecko or Mono installers at prefix creation.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEPREFIX="${ORVA_WINEPREFIX:-$BUILD_DIR/wineprefix}"
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

orva_xvfb_pid=""

orva_session_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  if [ -n "$orva_xvfb_pid" ]; then
    kill "$orva_xvfb_pid" >/dev/null 2>&1 || true
    wait "$orva_xvfb_pid" 2>/dev/null || true
  fi
}

orva_session_start() {
  local display="${ORVA_DISPLAY:-}"
  if [ -z "$display" ]; then
    display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  fi
  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  orva_xvfb_pid=$!
  export DISPLAY=":$display"
  trap orva_session_stop EXIT
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

  mkdir -p "$(dirname "$WINEPREFIX")"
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
}
