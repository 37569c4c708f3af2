#!/usr/bin/env bash
# Installs what is missing, builds the demo with its data, and plays it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
"$root/scripts/setup.sh" build
native_build "$root/build/release" all

source "$root/scripts/display.sh"
# Without a sound card, SDL's disk driver takes the sound instead.
if [ -z "${SDL_AUDIODRIVER:-}" ] && [ ! -d /dev/snd ] && [ -z "${PULSE_SERVER:-}" ] \
    && [ ! -e "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
    export SDL_AUDIODRIVER=disk
    export SDL_DISKAUDIOFILE="${SDL_DISKAUDIOFILE:-$root/build/release/sdlaudio.raw}"
fi
cd "$root/build/release/bin"
# Not exec: the private Xvfb's clean-up runs once the demo has ended, and set -e
# passes the demo's exit code on.
./brolvane
