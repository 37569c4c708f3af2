#!/usr/bin/env bash
# Builds every release artifact of the commit into one folder, with SHA256SUMS:
#   brolvane_VERSION_amd64.deb              the Debian package
#   brolvane-VERSION-linux-x86_64.tar.gz    the Linux folder
#   brolvane-VERSION-win64.zip              the Windows folder (scripts/build-windows.sh)
#   brolvane-VERSION-web.tar.gz             the browser folder (scripts/build-web.sh)
#   brolvane-VERSION.tar.gz                 the source of the commit (git archive)
#   libxmp_*                                Debian's source package of the libxmp that the
#                                           Windows and browser programs link statically
#   brolvane-VERSION.mp4                    with --video only: the whole demo at 60 frames/s
# The same commit gives the same bytes from any clone, path, time zone or umask.
#
#   release.sh [--video] [OUTDIR]    default OUTDIR: build/dist
#
# The builds go to build/release-pkg/{native,windows,web}, or under $BROLVANE_RELEASE_BUILD;
# no build of other commands is reused. $BROLVANE_JOBS sets the parallel jobs (default:
# every core); $BROLVANE_VIDEO_SECONDS shortens the video (a test's).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
video=0
if [ "${1:-}" = --video ]; then
    video=1
    shift
fi
out=$(realpath -m "${1:-$root/build/dist}")
builds=$(realpath -m "${BROLVANE_RELEASE_BUILD:-$root/build/release-pkg}")
build="$builds/native"
jobs=${BROLVANE_JOBS:-$(nproc)}
"$root/scripts/setup.sh" build

# Fixed inputs for every run: the commit's time for every stamp, one time zone and locale,
# and file modes that do not hang on the caller's umask.
cd "$root"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8 BROLVANE_MAP_PATHS=ON
umask 022
timed() {
    local name=$1 begun=$SECONDS
    shift
    "$@"
    echo "release: $name took $((SECONDS - begun)) s" >&2
}

# Debian's hardening flags. The folders' paths are mapped away by the build itself
# (BROLVANE_MAP_PATHS), one option per folder, so dpkg-buildflags' own map of the current
# folder goes: it would split at a space in the path.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath"
native() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBROLVANE_TESTS=OFF \
        -DBROLVANE_MAP_PATHS=ON -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
        -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
    cmake --build "$build" -j "$jobs"
}
timed "the native build" native
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

mkdir -p "$out"
rm -f "$out"/brolvane_*.deb "$out"/brolvane-*.tar.gz "$out"/brolvane-*.zip "$out"/brolvane-*.mp4 \
    "$out"/libxmp_* "$out"/SHA256SUMS
artifacts=()

# FOLDER as NAME.tar.gz in OUTDIR, its files under NAME/: sorted, one time, no owner.
pack_folder() {
    local folder=$1 name=$2
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --mode=u+rw,go=rX,go-w --format=gnu --transform="s|^\.|$name|" -C "$folder" -cf - . |
        gzip -9n >"$out/$name.tar.gz"
    artifacts+=("$name.tar.gz")
}

rm -rf "$build/cpack"
(cd "$build" && cpack --config CPackConfig.cmake -B "$build/cpack" >/dev/null)
deb="brolvane_${version}_$(dpkg --print-architecture).deb"
mv "$build/cpack/$deb" "$out/"
artifacts+=("$deb")

stage="$build/tarball"
rm -rf "$stage"
cmake --install "$build" --component portable --prefix "$stage" --strip >/dev/null
pack_folder "$stage" "brolvane-$version-linux-$(uname -m)"

windows_zip="$out/brolvane-$version-win64.zip"
BROLVANE_WINDOWS_BUILD="$builds/windows" BROLVANE_LINUX_BUILD="$build" \
    timed "the Windows build" "$root/scripts/build-windows.sh" "$windows_zip" >/dev/null
artifacts+=("$(basename "$windows_zip")")

BROLVANE_WEB_BUILD="$builds/web" timed "the browser build" "$root/scripts/build-web.sh" "$build" >/dev/null
web="$builds/web/release"
rm -rf "$web"
cp -r "$builds/web/bin" "$web"
cp "$builds/web/release-files/"* "$web/"
pack_folder "$web" "brolvane-$version-web"

# The source of the commit, and beside it the exact source of the libxmp linked above.
git archive --format=tar --prefix="brolvane-$version/" HEAD | gzip -9n >"$out/brolvane-$version.tar.gz"
artifacts+=("brolvane-$version.tar.gz")
for file in "$debian_sources"/libxmp.files/*; do
    cp "$file" "$out/"
    artifacts+=("$(basename "$file")")
done

if [ "$video" = 1 ]; then
    capture() {
        local capture="$builds/video" to=()
        [ -z "${BROLVANE_VIDEO_SECONDS:-}" ] || to=(--to "$BROLVANE_VIDEO_SECONDS")
        rm -rf "$capture"
        (source "$root/scripts/display.sh" &&
            BROLVANE_NO_DIALOG=1 "$build/bin/demo-capture" --fps 60 --size 1280x960 "${to[@]}" \
                --out "$capture" >/dev/null)
        mv "$capture/brolvane.mp4" "$out/brolvane-$version.mp4"
    }
    timed "the video" capture
    artifacts+=("brolvane-$version.mp4")
fi

(cd "$out" && printf '%s\n' "${artifacts[@]}" | sort | xargs sha256sum >SHA256SUMS)
echo "Release $version in $out:"
cat "$out/SHA256SUMS"
