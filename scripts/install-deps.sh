#!/usr/bin/env bash
# Installs the Debian packages the build and the Wine test run need, only
# when one is missing.
set -euo pipefail

packages=(wine64 libwine wine64-tools mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix
          gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xvfb xauth libgl1-mesa-dri
          cmake ninja-build googletest python3 python3-pil llvm clang lld ffmpeg)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
