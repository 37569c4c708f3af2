#!/usr/bin/env bash
# Formats every C++ source of the project; with --check, only reports.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
[ ${#files[@]} -eq 0 ] && exit 0
if [ "${1:-}" = --check ]; then
    clang-format --dry-run -Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
