# Sourced by the run scripts from the repository root: installs what is
# missing, starts the Wine session (stopped when the caller exits) and
# configures the build folder once.
#   BUILD_DIR   build folder (default: build)
#   ORVA_PLAYER set (by the players): the window may go on the user's display
ROOT=$PWD
export BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac

bash scripts/install-deps.sh
source scripts/wine-session.sh
orva_session_start ${ORVA_PLAYER:+user-display}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
