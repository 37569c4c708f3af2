#!/usr/bin/env bash
# The Debian package on a minimal Debian with nothing but what the package declares: a
# debootstrap (minbase) of the machine's own release from its own mirror and key, the
# package installed in it with apt-get, and the demo started there as a normal user on a
# screen of the machine's (only the X socket is shared). It must still be playing after
# 20 s, with sound written and no message box. Needs root; not part of test.sh (it fetches a
# few hundred packages).
#   test-package-chroot.sh DEB
set -euo pipefail
source "$(dirname "$0")/lib.sh"
deb=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "test-package-chroot.sh: needs root" >&2; exit 1; }
"$brolvane_root/scripts/setup.sh" chroot

# The first deb entry of the machine: its mirror, suite and key.
sources=/etc/apt/sources.list.d/debian.sources
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' "$sources" | head -n 1)
suite=$(sed -n 's/^Suites: *\([^ ]*\).*/\1/p' "$sources" | head -n 1)
key=$(sed -n 's/^Signed-By: *//p' "$sources" | head -n 1)

root=$(mktemp -d /tmp/brolvane-chroot.XXXXXX)
mounted=()
cleanup() {
    local point
    for point in "${mounted[@]}"; do
        umount -l "$point" 2>/dev/null || true
    done
    rm -rf --one-file-system "$root"
}
on_exit cleanup
echo "=== debootstrap --variant=minbase $suite $mirror"
begun=$SECONDS
debootstrap --variant=minbase --keyring="$key" "$suite" "$root/fs" "$mirror" >"$root/debootstrap.log" 2>&1 ||
    { tail -n 20 "$root/debootstrap.log"; exit 1; }
echo "debootstrap: $((SECONDS - begun)) s"
fs="$root/fs"
for point in proc dev; do
    mount --bind "/$point" "$fs/$point"
    mounted=("$fs/$point" "${mounted[@]}")
done

source "$brolvane_root/scripts/display.sh"
[ -n "${xvfb_pid:-}" ] || { echo "test-package-chroot.sh: wants a private screen (unset DISPLAY)" >&2; exit 1; }
mkdir -p "$fs/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$fs/tmp/.X11-unix"
mounted=("$fs/tmp/.X11-unix" "${mounted[@]}")

echo "=== apt-get install ./$(basename "$deb") in the chroot"
cp "$deb" "$fs/tmp/"
chroot "$fs" env DEBIAN_FRONTEND=noninteractive apt-get -qq -y install --no-install-recommends \
    "/tmp/$(basename "$deb")" >"$root/install.log" 2>&1 || { tail -n 20 "$root/install.log"; exit 1; }
echo "installed: $(chroot "$fs" dpkg-query -W -f='${Depends}' brolvane)"

echo "=== the demo as nobody, for 20 s"
mkdir -p "$fs/tmp/play" && chmod 777 "$fs/tmp/play"
status=0
chroot "$fs" runuser -u nobody -- env HOME=/tmp/play DISPLAY="$DISPLAY" BROLVANE_NO_DIALOG=1 \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/play/sound.raw \
    timeout 20 /usr/bin/brolvane >"$fs/tmp/play/output" 2>&1 || status=$?
bytes=$(stat -c %s "$fs/tmp/play/sound.raw" 2>/dev/null || echo 0)
echo "exit status $status (124: still playing when stopped), $bytes bytes of sound"
cat "$fs/tmp/play/output"
# A message box's text goes to standard error as "[caption] text".
[ "$status" = 124 ] && [ "$bytes" -gt $((10 * 44100 * 4)) ] && ! grep -q '^\[' "$fs/tmp/play/output" ||
    { echo "test-package-chroot.sh: the demo did not play in the minimal Debian" >&2; exit 1; }
echo "the package plays on a minimal Debian with only what it declares"
