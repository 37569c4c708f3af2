#!/usr/bin/env bash
# The Windows demo from end to end under Wine, after test-windows.sh has built
# it, run as a user gets it: the zip unpacked into an empty folder.
# Without a sound device it says so and ends with 1; on a bare X screen of the
# demo's size it plays all ten scenes and ends by itself with 0 and no message,
# its screen matching the Linux capture of the same moments; and
# demo-capture.exe gives the frames the Linux capture gives, and so does
# demo-preview.exe after a seek.
#   test-windows-demo.sh BUILD LINUX_BUILD ZIP
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
build=$1
linux=$2
zip=$(realpath "$3")
bin="$build/bin"
work="$build/demo-run"
rm -rf "$work" && mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
demo_exe=$(echo "$work"/unpacked/*/brolvane.exe)
export WINEDEBUG=-all BROLVANE_NO_DIALOG=1
# The captures draw on the caller's display, off the demo's screen.
capture_display=${DISPLAY:?no display for the captures}
unset DISPLAY
export BROLVANE_SCREEN=800x600x24
source "$root/scripts/display.sh"

# A prefix of its own without Wine's virtual desktop: the bare screen.
prefix="$build/wineprefix-bare"
rm -rf "$prefix" && cp -a "$build/wineprefix" "$prefix"
sed -i '/^"Desktop"="Default"$/d' "$prefix/user.reg"
export WINEPREFIX="$prefix"
wineserver -p </dev/null
# The session ends before the private screen does.
on_exit "wineserver -k 2>/dev/null"
wine wineboot </dev/null >/dev/null 2>&1
# An ALSA device over the null device: one wave-out device that takes every buffer. ALSA
# splits its config path at spaces, so the file lives in a folder of its own under /tmp.
alsa_folder=$(mktemp -d /tmp/brolvane-alsa.XXXXXX)
on_exit "rm -rf '$alsa_folder'"
alsa_config="$alsa_folder/alsa-null.conf"
printf '</usr/share/alsa/alsa.conf>\npcm.!default {\n type null\n}\n' >"$alsa_config"
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

echo "--- no sound device"
status=0
WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d" wine "$demo_exe" \
    </dev/null >"$work/nosound.out" 2>"$work/nosound.err" || status=$?
grep -q "Music initialization failed" "$work/nosound.err" || fail "no sound: $(cat "$work/nosound.err")"
[ "$status" = 1 ] || fail "no sound: exit code $status, not 1"

echo "--- close and Escape, posted from another process"
for ending in close escape; do
    begun=$(date +%s)
    ALSA_CONFIG_PATH="$alsa_config" wine "$demo_exe" </dev/null >/dev/null 2>"$work/$ending.err" &
    demo=$!
    for _ in $(seq 100); do
        wine "$bin/post-to-demo.exe" "$ending" </dev/null 2>/dev/null && break
        sleep 0.2
    done
    status=0
    wait "$demo" || status=$?
    took=$(($(date +%s) - begun))
    echo "$ending: exit code $status after $took s"
    [ "$status" = 0 ] && [ "$took" -lt 60 ] || fail "$ending: exit code $status after $took s"
    [ ! -s "$work/$ending.err" ] || fail "$ending: said $(cat "$work/$ending.err")"
done

# Mid-scene moments of the ten scenes, in demo seconds.
moments=(4.5 20 39.5 55.5 72 85 94 102 110 119)
at=$(IFS=,; echo "${moments[*]}")
# The null device plays about four times too fast, so the live demo's cues
# (cuts, flashes, the grain) come at other times than the capture's: each
# moment is three screenshots 0.4 s apart against the captured frames of
# 0.8 s around it, and the closest pair counts.
offsets=(-0.8 -0.4 0 0.4 0.8)
around=$(for m in "${moments[@]}"; do for o in "${offsets[@]}"; do echo "$m + $o" | bc; done; done |
    paste -sd,)

echo "--- the whole demo (124 s), with the capture of both builds beside it"
# Each run's exit code goes to a file: the screenshots below start thousands
# of commands, and a process id used again makes bash forget a finished job.
start=$(date +%s.%N)
(ALSA_CONFIG_PATH="$alsa_config" wine "$demo_exe" \
    </dev/null >"$work/demo.out" 2>"$work/demo.err"; echo "$? $(date +%s.%N)" >"$work/demo.status") &
demo=$!
mkdir -p "$work/linux" "$work/windows" "$work/screen"
(DISPLAY=$capture_display "$linux/bin/demo-capture" --at "$around" --data "$linux/bin" \
    --out "$work/linux" >/dev/null 2>&1; echo $? >"$work/linux.status") &
linux_capture=$!
(DISPLAY=$capture_display WINEPREFIX="$build/wineprefix" wine "$bin/demo-capture.exe" --at "$at" \
    --out "Z:${work//\//\\}\\windows" </dev/null >/dev/null 2>&1; echo $? >"$work/windows.status") &
windows_capture=$!
# The demo's clock starts once it has loaded, about 2 s after the start.
for moment in "${moments[@]}"; do
    for shot in 0 1 2; do
        wait_until=$(echo "$start + 2 + $moment - 0.4 + $shot * 0.4" | bc)
        while [ "$(echo "$(date +%s.%N) < $wait_until" | bc)" = 1 ]; do sleep 0.05; done
        import -window root "$work/screen/$moment-$shot.png" 2>/dev/null ||
            fail "no screenshot at $moment s"
    done
done
# A job that bash forgot has ended: its process id was used again.
wait "$demo" "$linux_capture" "$windows_capture" 2>/dev/null || true
read -r status ended <"$work/demo.status"
elapsed=$(echo "$ended - $start" | bc)
echo "demo ended after $elapsed s with exit code $status"
[ "$status" = 0 ] || fail "demo: exit code $status"
[ "$(echo "$elapsed > 122 && $elapsed < 140" | bc)" = 1 ] || fail "demo: ended after $elapsed s"
[ ! -s "$work/demo.err" ] || fail "demo: said $(cat "$work/demo.err")"
[ "$(cat "$work/linux.status")" = 0 ] || fail "Linux capture"
[ "$(cat "$work/windows.status")" = 0 ] || fail "Windows capture"

# Mean of each channel in the four quarters of an image, one value per line.
quarters() {
    convert "$1" -resize 800x600! -crop 2x2@ +repage -format '%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]\n' info: |
        tr ' ' '\n'
}
# The largest difference of two images' quarter means.
quarter_difference() {
    paste <(quarters "$1") <(quarters "$2") |
        awk '{d = $1 - $2; if (d < 0) d = -d; if (d > m) m = d} END {printf "%.3f", m}'
}

echo "--- screen against the Linux capture, by quarters"
for moment in "${moments[@]}"; do
    first=$(echo "($moment - 0.8) * 30" | bc | cut -d. -f1)
    last=$(echo "($moment + 0.8) * 30 + 1" | bc | cut -d. -f1)
    best=9
    for frame in "$work/linux"/frame_*.png; do
        index=$(basename "$frame" .png)
        index=$((10#${index#frame_}))
        [ "$index" -ge "$first" ] && [ "$index" -le "$last" ] || continue
        for shot in "$work/screen/$moment"-*.png; do
            difference=$(quarter_difference "$shot" "$frame")
            [ "$(echo "$difference < $best" | bc)" = 1 ] && best=$difference
        done
    done
    echo "$moment s: closest quarter difference $best"
    # The grain alone moves a quarter by up to 0.17; a black or wrong screen by 0.27 or more.
    [ "$(echo "$best < 0.2" | bc)" = 1 ] || fail "screen at $moment s differs from the capture by $best"
done

echo "--- demo-capture.exe against demo-capture, frame by frame"
for png in "$work/windows"/*.png; do
    name=$(basename "$png")
    [ -f "$work/linux/$name" ] || { fail "demo-capture wrote no $name"; continue; }
    differing=$(compare -metric AE "$work/linux/$name" "$png" null: 2>&1 || true)
    largest=$(compare -metric PAE "$work/linux/$name" "$png" null: 2>&1 || true)
    echo "$name: $differing pixels differ, largest channel difference $largest"
    # Mesa's rasteriser draws the same scene; only depth-tested edges may part.
    [ "${differing%% *}" -lt 48000 ] || fail "$name: $differing of 480000 pixels differ"
done

echo "--- demo-preview.exe seeks to 85 s: the Linux capture's frame"
DISPLAY=$capture_display WINEPREFIX="$build/wineprefix" wine "$(dirname "$demo_exe")/demo-preview.exe" \
    --fps 30 --at 85 --shot "Z:${work//\//\\}\\preview-85.png" </dev/null >/dev/null 2>"$work/preview.err" ||
    fail "demo-preview.exe: $(cat "$work/preview.err")"
if [ -f "$work/preview-85.png" ]; then
    differing=$(compare -metric AE "$work/linux/frame_002550.png" "$work/preview-85.png" null: 2>&1 || true)
    echo "preview at 85 s: $differing pixels differ"
    # The bounds of demo-capture.exe's frames above.
    [ "${differing%% *}" -lt 48000 ] || fail "preview at 85 s: $differing of 480000 pixels differ"
else
    fail "demo-preview.exe wrote no frame"
fi

[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
echo "windows demo: all well"
