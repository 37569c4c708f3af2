#!/usr/bin/env bash
# Installs what is missing, builds the capture tool with the demo's data, and
# renders the demo frame-exact: an MP4 with the sound when ffmpeg is installed
# (PNG frames otherwise, or with --png) and a WAV. Arguments go to demo-capture (see --help);
# by default the whole demo goes to ./capture.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
"$root/scripts/setup.sh" build
native_build "$root/build/release" demo-capture

source "$root/scripts/display.sh"
"$root/build/release/bin/demo-capture" "$@"
