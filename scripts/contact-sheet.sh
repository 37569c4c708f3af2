#!/usr/bin/env bash
# Renders one frame of each scene through demo-capture and lays them into the
# README's picture, docs/scenes.jpg (or the file given).
#   contact-sheet.sh [OUT.jpg]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
out=${1:-$root/docs/scenes.jpg}
"$root/scripts/setup.sh" docs
native_build "$root/build/release" demo-capture demo_data demo_song

source "$root/scripts/display.sh"
frames=$(mktemp -d)
on_exit "rm -rf '$frames'"
# A moment of each scene clear of its flashes, in playing order.
moments=(4.5 20 39.5 58 70 85 95 100 108 119)
labels=(intro info chair chamber injection greetings chair chamber injection credits)
SDL_AUDIODRIVER=dummy "$root/build/release/bin/demo-capture" --out "$frames" --size 320x240 \
    --at "$(IFS=,; echo "${moments[*]}")" >/dev/null
tiles=()
index=0
for frame in "$frames"/frame_*.png; do
    tiles+=(-label "${labels[$index]}" "$frame")
    index=$((index + 1))
done
montage "${tiles[@]}" -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 11 \
    -tile 5x2 -geometry 192x144+2+2 -background '#111' -fill '#ddd' -strip -quality 85 "$out"
echo "contact-sheet.sh: wrote $out"
