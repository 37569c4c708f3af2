#!/usr/bin/env bash
# The browser program's test stage: builds it (scripts/build-web.sh) with the
# data of a native build, runs the extractor's tests as wasm under Node,
# installs the pinned test packages, serves the page
# folders from 127.0.0.1 with a server of its own, and runs the tests in
# headless Chromium and in Firefox on the X display, which plays through a
# PulseAudio server of its own. The servers are stopped by their process ids
# on the way out. BROLVANE_BROWSERS=chromium (or firefox) tries one only;
# BROLVANE_SCREENSHOTS=DIR keeps screenshots of the page's states there.
#   test-web.sh [NATIVE_BUILD]   a built native tree (default build/tests)
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
native=$(realpath -m "${1:-$root/build/tests}")
"$root/scripts/build-web.sh" "$native"

# The extractor's tests as wasm under Node, so that its two RAR 2.0 decoders are
# compared on the browser's processor too. Node's file layer reads a folder and
# a /proc file as files and has no sparse file past 4 GiB, which two cases of the
# file source ask for; the browser program reads only its own files.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
cmake --build "$root/build/web" -j "$(nproc)" --target io_test rarwriter_test
/usr/bin/time -f 'extractor tests in wasm: %e s wall, %U+%S s cpu' bash -ec '
    node "$1/io_test.js" --gtest_brief=1 \
        --gtest_filter=-FileSourceTest.OnlyRegularFilesAreRead:FileSourceTest.FileTooLargeForABlock
    node "$1/rarwriter_test.js" --gtest_brief=1' - "$root/build/web/tests/bin"
command -v npm >/dev/null || { echo "test-web.sh: npm is missing (it comes with Node.js)" >&2; exit 1; }

tests="$root/tests/web"
(cd "$tests" && npm ci --no-audit --no-fund --loglevel=error)

# The folders the tests open: the checked program, copies lacking a file, and
# one whose brolvane.wasm is no WebAssembly.
site="$root/build/web-site"
rm -rf "$site"
mkdir -p "$site"
ln -s "$root/build/web/checked" "$site/demo"
for missing in data.rar hell_upon_us.xm brolvane.wasm brolvane.js; do
    folder="$site/without-$missing"
    mkdir "$folder"
    for file in "$root/build/web/checked"/*; do
        [ "$(basename "$file")" = "$missing" ] || ln -s "$file" "$folder/"
    done
done
cp -a "$site/without-brolvane.wasm" "$site/broken-brolvane.wasm"
head -c 4096 "$root/build/web/checked/brolvane.js" >"$site/broken-brolvane.wasm/brolvane.wasm"

# The desktop program and demo-capture give the frames and messages the page
# is compared with; they need a display (stopped with the server below).
source "$root/scripts/display.sh"
source "$root/scripts/sound-server.sh"
export BROLVANE_NO_DIALOG=1

log="$site/server.log"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$log" 2>&1 &
server=$!
on_exit "kill $server 2>/dev/null"
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/.*127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "test-web.sh: the web server did not start" >&2; cat "$log" >&2; exit 1; }

export BROLVANE_WEB_URL="http://127.0.0.1:$port"
export BROLVANE_WEB_SITE="$site"
export BROLVANE_NATIVE_BIN="$native/bin"
cd "$tests"
node --test --test-concurrency=1 ./*.test.mjs
