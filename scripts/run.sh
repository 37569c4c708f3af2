#!/usr/bin/env bash
# Installs what is missing, builds the demo with its data, and plays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBROLVANE_TESTS=OFF
cmake --build "$root/build/release" -j "$(nproc)"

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
