#!/usr/bin/env bash
# Builds the module and writes the SDK a player team takes as one archive:
# build/OrvaDX11Renderer-sdk.zip, the folder `cmake --install` lays out
# (bin/, include/, lib/, share/doc/) under OrvaDX11Renderer-sdk/.
#   BUILD_DIR   build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/prepare-build.sh
cmake --build "$BUILD_DIR" -j "$(nproc)" --target OrvaDX11Renderer OrvaCommon OrvaMsvcImportLibrary
staging=$(mktemp -d)
trap 'rm -rf "$staging"; orva_session_stop' EXIT
cmake --install "$BUILD_DIR" --prefix "$staging/OrvaDX11Renderer-sdk" >/dev/null
archive=$BUILD_DIR/OrvaDX11Renderer-sdk.zip
python3 - "$staging" "$archive" <<'PY'
import sys, zipfile
from pathlib import Path
staging, archive = Path(sys.argv[1]), Path(sys.argv[2])
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
    for path in sorted(staging.rglob("*")):
        if path.is_file():
            out.write(path, path.relative_to(staging).as_posix())
print(f"{archive}: {sum(1 for _ in staging.rglob('*') if _.is_file())} files")
PY
