#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Windows program under Wine, the browser program and the release, each stage
# with what it cost.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
"$root/scripts/setup.sh" test

source "$root/scripts/display.sh"
export BROLVANE_NO_DIALOG=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
# Quoted: the sanitizers' option parser splits at a space in the path.
export LSAN_OPTIONS="suppressions='$root/tests/sanitizer/lsan.supp':print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Runs one stage and prints what it cost; a failing stage fails the run after the others.
status=0
stage() {
    local name=$1
    shift
    /usr/bin/time -f "$name stage: %e s wall, %U+%S s cpu" "$@" || status=1
}

stage tests "$root/scripts/test-linux.sh" tests
stage asan "$root/scripts/test-linux.sh" asan
stage windows "$root/scripts/test-windows.sh"
stage browser "$root/scripts/test-web.sh" "$root/build/tests"
stage release "$root/scripts/test-release.sh"
exit $status
