#!/usr/bin/env bash
# Installs what is missing, builds the capture tool with the demo's data, and
# renders the demo frame-exact: an MP4 with the sound when ffmpeg is installed
# (PNG frames otherwise, or with --png) and a WAV. Arguments go to demo-capture (see --help);
# by default the whole demo goes to ./capture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBROLVANE_TESTS=OFF
cmake --build "$root/build/release" --target demo-capture -j "$(nproc)"

source "$root/scripts/display.sh"
"$root/build/release/bin/demo-capture" "$@"
