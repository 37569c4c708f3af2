#!/usr/bin/env bash
# brolvane-VERSION-win64.zip: one folder of that name with the Windows demo (brolvane.exe,
# one static executable), its preview (demo-preview.exe), its song and archive made by the
# Linux build's generators, a README.txt, the licence and the notices of what the
# executables link.
#   build-windows.sh [OUT.zip]     (default: the build folder's brolvane-VERSION-win64.zip)
# BROLVANE_WINDOWS_BUILD names the build folder (default build/windows), BROLVANE_LINUX_BUILD
# the Linux build that makes the data (default build/release); BROLVANE_MAP_PATHS=ON maps
# the source and build folders out of the binaries (release.sh sets all three).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
build=$(realpath -m "${BROLVANE_WINDOWS_BUILD:-$root/build/windows}")
linux=$(realpath -m "${BROLVANE_LINUX_BUILD:-$root/build/release}")
# The commit's time for every stamp (the linker's and strip's), whoever builds.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}

# One build at a time in the Windows build folder.
mkdir -p "$build"
exec 9>"$build/.build-windows.lock"
flock 9
"$root/scripts/setup.sh" windows
"$root/scripts/debian-source.sh" libxmp
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBROLVANE_MAP_PATHS="${BROLVANE_MAP_PATHS:-OFF}" \
    -Wno-dev >/dev/null
cmake --build "$build" -j "$(nproc)" --target brolvane demo-preview
native_build "$linux" demo_data demo_song
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
name="brolvane-$version-win64"
out=$(realpath -m "${1:-$build/$name.zip}")

stage=$(mktemp -d)
on_exit "rm -rf '$stage'"
mkdir "$stage/$name"
cp "$build/bin/brolvane.exe" "$build/bin/demo-preview.exe" "$linux/bin/data.rar" \
    "$linux/bin/hell_upon_us.xm" \
    "$build/release-files/"* "$stage/$name/"
x86_64-w64-mingw32-strip "$stage/$name/brolvane.exe" "$stage/$name/demo-preview.exe"
# The same bytes from the same inputs: fixed times, fixed order, fixed modes, no extra
# fields (they would carry the files' access times).
chmod 755 "$stage/$name"
chmod 644 "$stage/$name"/*
touch -d "@$SOURCE_DATE_EPOCH" "$stage/$name" "$stage/$name"/*
rm -f "$out"
(cd "$stage" && find "$name" | LC_ALL=C sort | zip -X -q -D "$out" -@)
echo "$out"
