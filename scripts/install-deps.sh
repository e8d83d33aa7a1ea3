#!/usr/bin/env bash
# Installs the Debian packages the build and the Wine test run need, only
# when one is missing; arguments name further packages (the players and the
# benchmarks ask for ffmpeg or mpv this way).
set -euo pipefail

packages=(libavutil-dev wine64 libwine wine64-tools mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix
          gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 xvfb xauth libgl1-mesa-dri
          cmake ninja-build googletest python3 python3-pil llvm clang lld ffmpeg xdotool x11-apps)
[ $# -gt 0 ] && packages=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
# Another package manager at work (an unattended upgrade, a second run)
# holds dpkg's and apt's locks: wait for them instead of failing.
apt_wait=(-o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
for attempt in $(seq 1 12); do
  if "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -qq &&
     DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -qq \
       --no-install-recommends "${missing[@]}" >/dev/null; then
    exit 0
  fi
  echo "Installing ${missing[*]} failed (attempt $attempt of 12; another package manager may hold its lock)" >&2
  sleep 10
done
exit 1
