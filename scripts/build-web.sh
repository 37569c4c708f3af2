#!/usr/bin/env bash
# Builds the browser program into build/web: bin/ is the folder to publish
# (index.html, brolvane.js, brolvane.wasm, the song and data.rar), checked/
# the same with emscripten's runtime checks. Installs what is missing,
# unpacks SDL2 and libxmp from Debian's source packages and makes the song
# and data.rar in a native build; nothing is downloaded while building.
#   build-web.sh [NATIVE_BUILD]   the native build for the data (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath -m "${1:-$root/build/release}")
jobs=$(nproc)
"$root/scripts/setup.sh" web

sources="$root/build/deb-src"
"$root/scripts/debian-source.sh" libsdl2 "$sources"
"$root/scripts/debian-source.sh" libxmp "$sources"

if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DBROLVANE_TESTS=OFF
fi
cmake --build "$native" -j "$jobs" --target demo_data demo_song

# Debian's emscripten finds its own node modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$root" -B "$root/build/web" -DCMAKE_BUILD_TYPE=Release \
    -DBROLVANE_SOURCE_PACKAGES="$sources" -DBROLVANE_WEB_DATA="$native/bin" >/dev/null
cmake --build "$root/build/web" -j "$jobs"
echo "The page: $root/build/web/bin/index.html (serve the folder with any static file server)"
