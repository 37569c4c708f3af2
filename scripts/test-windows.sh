#!/usr/bin/env bash
# The Windows program: cross-built with mingw-w64 into build/windows and its
# tests run under Wine, in a prefix of the build's own with one Wine session
# kept up for the whole ctest run (without it every test costs seconds).
#   test-windows.sh
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
build="$root/build/windows"
jobs=$(nproc)

"$root/scripts/setup.sh" windows
"$root/scripts/debian-source.sh" libxmp
source "$root/scripts/display.sh"

echo "=== windows build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -Wno-dev
cmake --build "$build" -j "$jobs"
# The song and the archive come from the Linux build's generators, as does the
# capture the Windows one is compared with.
linux="$root/build/tests"
native_build "$linux" demo_data demo_song demo-capture
cp "$linux/bin/data.rar" "$linux/bin/hell_upon_us.xm" "$build/bin/"

export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
# A session started without a display breaks later windows in the prefix.
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    wine wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
fi
# Wine's virtual desktop offers the demo's 800 x 600 mode and restores the
# desktop's; a bare X screen offers only its own.
wine_desktop() {
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f
} </dev/null >/dev/null 2>&1
wine_desktop
wineserver -w
wineserver -p </dev/null
on_exit "wineserver -k 2>/dev/null"
wine wineboot </dev/null >/dev/null 2>&1

echo "=== windows tests (Wine)"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

echo "=== what the Windows program shows"
begun=$(date +%s)
# The demo is a Windows GUI program, so no console window opens beside it;
# every tool and test stays a console program.
for exe in "$build"/bin/*.exe; do
    name=$(basename "$exe")
    subsystem=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Subsystem[[:space:]].*(\(.*\))$/\1/p')
    wanted="Windows CUI"
    [ "$name" = brolvane.exe ] && wanted="Windows GUI"
    echo "subsystem of $name: $subsystem"
    [ "$subsystem" = "$wanted" ] || { echo "FAILED: $name is $subsystem, not $wanted"; exit 1; }
done
# The main loop's frame steps after long uptimes, and the debug log with links
# planted at C:\temp: the lines of their tests, which ctest has just passed.
wine "$build/bin/app_uptime_test.exe" </dev/null | grep '^uptime '
wine "$build/bin/io_test.exe" --gtest_filter='Win32DebugLog.*' </dev/null | grep -E '^(planted|debug log)'
# rartool.exe names the debug log of Windows when an entry fails.
report="$build/stage-report"
rm -rf "$report" && mkdir -p "$report/folder"
head -c 4000 /dev/zero | tr '\0' x >"$report/folder/a.txt"
(cd "$report" && wine "$build/bin/rartool.exe" create --store damaged.rar folder </dev/null >/dev/null)
printf y | dd of="$report/damaged.rar" bs=1 seek=2000 conv=notrunc 2>/dev/null
said=$(cd "$report" && wine "$build/bin/rartool.exe" test damaged.rar </dev/null 2>&1 >/dev/null || true)
echo "rartool.exe test of a damaged entry: $said"
grep -qF 'C:\temp\debug_unrar.txt' <<<"$said" || { echo "FAILED: rartool.exe names no C:\temp\debug_unrar.txt"; exit 1; }
echo "(the report took $(($(date +%s) - begun)) s)"
zip=$(BROLVANE_LINUX_BUILD="$linux" "$root/scripts/build-windows.sh" | tail -n 1)
"$root/scripts/test-windows-demo.sh" "$build" "$linux" "$zip"
