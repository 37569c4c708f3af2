#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
"$root/scripts/setup.sh" test
jobs=$(nproc)

source "$root/scripts/display.sh"
export BROLVANE_NO_DIALOG=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
# Quoted: the sanitizers' option parser splits at a space in the path.
export LSAN_OPTIONS="suppressions='$root/tests/sanitizer/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
for variant in tests asan; do
    build="$root/build/$variant"
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBROLVANE_TESTS=ON)
    [ "$variant" = asan ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DBROLVANE_TESTS=ON -DBROLVANE_SANITIZE=ON)
    echo "=== $variant build"
    cmake -S "$root" -B "$build" "${flags[@]}"
    cmake --build "$build" -j "$jobs"
    echo "=== $variant tests"
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900 || status=1
done
"$root/scripts/test-windows.sh" || status=1
/usr/bin/time -f 'browser stage: %e s wall, %U+%S s cpu' "$root/scripts/test-web.sh" "$root/build/tests" || status=1
/usr/bin/time -f 'release stage: %e s wall, %U+%S s cpu' "$root/scripts/test-release.sh" || status=1
exit $status
