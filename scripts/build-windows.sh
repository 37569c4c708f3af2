#!/usr/bin/env bash
# brolvane-win64.zip: the Windows demo (brolvane.exe, one static executable),
# its preview (demo-preview.exe), its song and archive made by the Linux
# build's generators, and a short text.
#   build-windows.sh [OUT.zip]     (default: build/windows/brolvane-win64.zip)
# BROLVANE_LINUX_BUILD names the Linux build that makes the data (default build/release;
# release.sh hands it its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/windows/brolvane-win64.zip}")
build="$root/build/windows"
linux="${BROLVANE_LINUX_BUILD:-$root/build/release}"
jobs=$(nproc)

# One build at a time in the Windows build folder (release.sh may run twice at once).
mkdir -p "$build"
exec 9>"$build/.build-windows.lock"
flock 9
"$root/scripts/setup.sh" windows
"$root/scripts/debian-source.sh" libxmp "$root/build/sources"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -Wno-dev >/dev/null
cmake --build "$build" -j "$jobs" --target brolvane demo-preview
[ -f "$linux/CMakeCache.txt" ] || cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux" -j "$jobs" --target demo_data demo_song

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/bin/brolvane.exe" "$build/bin/demo-preview.exe" "$linux/bin/data.rar" \
    "$linux/bin/hell_upon_us.xm" "$stage/"
# strip writes the time into the executable's header: the commit's, as release.sh does.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)} \
    x86_64-w64-mingw32-strip "$stage/brolvane.exe" "$stage/demo-preview.exe"
printf '%s\r\n' \
    "brolvane - a real-time demo: ten scenes in step with an XM song, 124 seconds." \
    "" \
    "Run brolvane.exe with data.rar and hell_upon_us.xm beside it. It plays" \
    "fullscreen at 800 x 600 and ends by itself; Escape (or Alt+F4) ends it earlier." \
    "It needs OpenGL and a sound output; without one it says" \
    "\"Music initialization failed\" and ends." \
    "" \
    "demo-preview.exe plays the same demo in a window with a timeline, to pause," \
    "seek, loop and reload it while making it; demo-preview.exe --help lists the" \
    "options and the keys." >"$stage/README.txt"
# The same bytes from the same inputs: fixed times, fixed order, no extra fields
# (they would carry the files' access times).
touch -d @315619200 "$stage"/*
rm -f "$out"
(cd "$stage" && zip -X -q "$out" brolvane.exe demo-preview.exe data.rar hell_upon_us.xm README.txt)
echo "$out"
