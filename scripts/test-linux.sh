#!/usr/bin/env bash
# One Linux build of the tests and its ctest run, in build/VARIANT:
#   test-linux.sh tests   RelWithDebInfo
#   test-linux.sh asan    Debug, with AddressSanitizer and UndefinedBehaviorSanitizer
# test.sh runs both, with the display and the sanitizers' options it sets up.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
variant=${1:?usage: test-linux.sh tests|asan}
case $variant in
tests) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DBROLVANE_SANITIZE=ON) ;;
*) echo "usage: test-linux.sh tests|asan" >&2; exit 2 ;;
esac
build="$root/build/$variant"
jobs=$(nproc)
echo "=== $variant build"
cmake -S "$root" -B "$build" -DBROLVANE_TESTS=ON "${flags[@]}"
cmake --build "$build" -j "$jobs"
echo "=== $variant tests"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900
