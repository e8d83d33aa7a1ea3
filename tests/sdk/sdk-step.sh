#!/usr/bin/env bash
# One step of the SDK checks, run by ctest from the build folder's tests.
#   sdk-step.sh install         BUILD SOURCE WORK   install, move to WORK/prefix and check the layout
#   sdk-step.sh consumer        BUILD SOURCE WORK   configure and build tests/sdk/consumer against it
#   sdk-step.sh msabi-headers   BUILD SOURCE WORK   every public header alone, clang in Microsoft mode
#   sdk-step.sh msabi-program   BUILD SOURCE WORK   configure and build tests/sdk/msabi (clang-cl, lld-link) against it
#   sdk-step.sh switches        BUILD SOURCE WORK   each header before <windows.h> leaves it as it is (mingw, clang in Microsoft mode)
#   sdk-step.sh root-only       BUILD SOURCE WORK   find_package through OrvaDX11Renderer_DIR with a root-only toolchain
set -euo pipefail
step=$1 build=$2 source=$3 work=$4
prefix=$work/prefix
here=$source/tests/sdk
mingw=/usr/x86_64-w64-mingw32
cmake=${ORVA_CMAKE:-cmake}
clang=${ORVA_CLANG:-clang++}
lld_link=${ORVA_LLD_LINK:-lld-link}
# A folder holding libavutil/ alone: the host's FFmpeg headers for FFmpegFrameRecord.h.
ffmpeg_include=${ORVA_FFMPEG_INCLUDE:?the folder with libavutil/ for FFmpegFrameRecord.h}
# Microsoft mode over the mingw-w64 headers. -fgnuc-version keeps __GNUC__
# defined: without it mingw-w64's _mingw.h defines __attribute__ away, and
# the vector types of clang's own intrinsics headers (pulled in by winnt.h)
# lose their vector_size and fail to compile.
msvc_flags=(--target=x86_64-pc-windows-msvc -fgnuc-version=12 -std=c++17 -Wall -Wextra -Werror
            -isystem "$mingw/include" -I "$prefix/include" -I "$ffmpeg_include")

case "$step" in
install)
  # Installed in one place and used from another: a player unpacks the SDK
  # wherever it likes, so nothing may depend on where it was installed.
  rm -rf "$prefix" "$work/installed"
  "$cmake" --install "$build" --prefix "$work/installed" >/dev/null
  mv "$work/installed" "$prefix"
  python3 "$here/check_sdk.py" layout "$prefix" "$source" "$build"
  ;;
consumer)
  rm -rf "$work/consumer"
  "$cmake" -S "$here/consumer" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DFFMPEG_INCLUDE_DIR="$ffmpeg_include" >/dev/null
  "$cmake" --build "$work/consumer"
  ;;
msabi-headers)
  rm -rf "$work/msabi-headers" && mkdir -p "$work/msabi-headers"
  for header in "$prefix"/include/*.h; do
    name=$(basename "$header")
    sed "s/@HEADER@/$name/" "$here/HeaderFirst.cpp.in" >"$work/msabi-headers/${name%.h}.cpp"
  done
  # One translation unit per header, several at a time; any failure fails the step.
  printf '%s\0' "$work"/msabi-headers/*.cpp | xargs -0 -n 1 -P 4 "$clang" "${msvc_flags[@]}" -fsyntax-only
  echo "$(ls "$work"/msabi-headers/*.cpp | wc -l) headers compile alone in Microsoft mode"
  ;;
msabi-program)
  # clang takes cl's command line when it is called as clang-cl.
  mkdir -p "$work/tools"
  ln -sf "$(readlink -f "$(command -v "$clang")")" "$work/tools/clang-cl"
  rm -rf "$work/msabi"
  "$cmake" -S "$here/msabi" -B "$work/msabi" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
    -DCMAKE_CXX_COMPILER="$work/tools/clang-cl" -DCMAKE_CXX_COMPILER_TARGET=x86_64-pc-windows-msvc \
    -DCMAKE_LINKER="$(command -v "$lld_link")" -DCMAKE_AR="$(command -v llvm-lib)" -DCMAKE_MT=/bin/true \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
    -DCMAKE_CXX_STANDARD_LIBRARIES="$mingw/lib/libkernel32.a $mingw/lib/libuser32.a" \
    -DORVA_MSABI_RUNTIME_DIR="$source/tests/msabi" -DORVA_MINGW_DIR="$mingw" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  "$cmake" --build "$work/msabi"
  ;;
switches)
  python3 "$here/check_sdk.py" switches "$prefix" x86_64-w64-mingw32-g++-posix -std=c++17 -I "$prefix/include" \
    -I "$ffmpeg_include"
  python3 "$here/check_sdk.py" switches "$prefix" "$clang" "${msvc_flags[@]}"
  ;;
root-only)
  # The SDK is outside the toolchain's root path: CMAKE_PREFIX_PATH is not
  # searched there, OrvaDX11Renderer_DIR is taken as given.
  rm -rf "$work/root-only"
  if "$cmake" -S "$here/rootonly" -B "$work/root-only/prefix-path" -G Ninja \
       -DCMAKE_TOOLCHAIN_FILE="$here/rootonly/RootOnly.cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
    echo "the root-only toolchain found the SDK through CMAKE_PREFIX_PATH: it does not confine packages" >&2
    exit 1
  fi
  "$cmake" -S "$here/rootonly" -B "$work/root-only/package-dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/rootonly/RootOnly.cmake" \
    -DOrvaDX11Renderer_DIR="$prefix/lib/cmake/OrvaDX11Renderer" | grep "OrvaDX11Renderer found at"
  ;;
*)
  echo "unknown step $step" >&2
  exit 2
  ;;
esac
