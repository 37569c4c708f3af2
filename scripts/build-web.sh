#!/usr/bin/env bash
# Builds the browser program: bin/ of the build is the folder to publish (index.html,
# brolvane.js, brolvane.wasm, the song and data.rar), checked/ the same with emscripten's
# runtime checks. Installs what is missing, unpacks SDL2 and libxmp from Debian's source
# packages and makes the song and data.rar in a native build; nothing is downloaded while
# building.
#   build-web.sh [NATIVE_BUILD]   the native build for the data (default build/release)
# BROLVANE_WEB_BUILD names the build folder (default build/web); BROLVANE_MAP_PATHS=ON maps
# the source and build folders out of the binaries (release.sh sets both).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
native=$(realpath -m "${1:-$root/build/release}")
build=$(realpath -m "${BROLVANE_WEB_BUILD:-$root/build/web}")
"$root/scripts/setup.sh" web

"$root/scripts/debian-source.sh" libsdl2
"$root/scripts/debian-source.sh" libxmp
native_build "$native" demo_data demo_song

# Debian's emscripten finds its own node modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DBROLVANE_SOURCE_PACKAGES="$debian_sources" -DBROLVANE_WEB_DATA="$native/bin" \
    -DBROLVANE_MAP_PATHS="${BROLVANE_MAP_PATHS:-OFF}" >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "The page: $build/bin/index.html (serve the folder over HTTP, e.g. python3 -m http.server)"
