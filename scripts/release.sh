#!/usr/bin/env bash
# Builds every release artifact into one folder, with SHA256SUMS: the Debian package
# brolvane_VERSION_amd64.deb and the Linux tarball brolvane-VERSION-linux-x86_64.tar.gz, and
# the artifacts of the other platforms whose build commands exist (below). The same commit
# gives the same bytes on every run, in any build folder.
#
#   release.sh [OUTDIR]    default OUTDIR: build/dist
#
# The build goes to build/release-pkg, or to $BROLVANE_RELEASE_BUILD; $BROLVANE_JOBS sets
# the parallel jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/dist}")
build=$(realpath -m "${BROLVANE_RELEASE_BUILD:-$root/build/release-pkg}")
jobs=${BROLVANE_JOBS:-$(nproc)}

# Other platforms are built by commands of their own. When one exists it is run from the
# repository, and what it leaves is taken in:
#   Windows: scripts/build-windows.sh leaves build/windows/brolvane-win64.zip (copied as it is)
#   Browser: scripts/build-web.sh NATIVE_BUILD (this build, for the song and data.rar) leaves
#            the page's folder build/web/bin/ (packed here as brolvane-VERSION-web.tar.gz,
#            its files under brolvane-VERSION-web/)
windows_command=scripts/build-windows.sh
windows_zip=build/windows/brolvane-win64.zip
web_command=scripts/build-web.sh
web_folder=build/web/bin

"$root/scripts/setup.sh" build

# Fixed inputs for every run: the commit's time for every stamp, one time zone and locale,
# and file modes that do not hang on the caller's umask.
cd "$root"
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022

# Debian's hardening flags; the build folder's path is mapped away, so that it leaves no
# trace in the binaries (dpkg-buildflags already maps the source folder). The compiler takes
# __DATE__ and __TIME__ (the extractor's log header) from SOURCE_DATE_EPOCH, so their
# warning goes.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CPPFLAGS_MAINT_STRIP=-Wdate-time
cxx_flags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
c_flags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
prefix_map="-ffile-prefix-map=$root=. -ffile-prefix-map=$build=build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBROLVANE_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$cxx_flags $prefix_map" -DCMAKE_C_FLAGS="$c_flags $prefix_map" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j "$jobs"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

mkdir -p "$out"
rm -f "$out"/brolvane_*.deb "$out"/brolvane-*.tar.gz "$out"/brolvane-win64.zip "$out"/SHA256SUMS
artifacts=()

# FOLDER as NAME.tar.gz in OUTDIR, its files under NAME/: sorted, one time, no owner.
pack_folder() {
    local folder=$1 name=$2
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --mode=u+rw,go=rX --format=gnu --transform="s|^\.|$name|" -C "$folder" -cf - . |
        gzip -9n >"$out/$name.tar.gz"
    artifacts+=("$name.tar.gz")
}

rm -rf "$build/cpack"
(cd "$build" && cpack --config CPackConfig.cmake -B "$build/cpack")
deb="brolvane_${version}_$(dpkg --print-architecture).deb"
mv "$build/cpack/$deb" "$out/"
artifacts+=("$deb")

stage="$build/tarball"
rm -rf "$stage"
cmake --install "$build" --component portable --prefix "$stage" --strip
pack_folder "$stage" "brolvane-$version-linux-$(uname -m)"

if [ -x "$windows_command" ]; then
    BROLVANE_LINUX_BUILD="$build" "$windows_command"
    cp "$windows_zip" "$out/"
    artifacts+=("$(basename "$windows_zip")")
fi
if [ -x "$web_command" ]; then
    "$web_command" "$build"
    pack_folder "$web_folder" "brolvane-$version-web"
fi

(cd "$out" && printf '%s\n' "${artifacts[@]}" | sort | xargs sha256sum >SHA256SUMS)
echo "Release $version in $out:"
cat "$out/SHA256SUMS"
