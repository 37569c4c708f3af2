#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) into build/fuzz and
# runs all four side by side under nice, two forked jobs each, for SECONDS
# each (default 900): the TGA decoder, the 3DS reader, the extractor on whole
# archives and the writer-extractor round trip. Each starts from the kept
# inputs in tests/fuzz and its seeds; what it finds and its final figures are
# in build/fuzz/run/NAME (fuzz.log, artifacts/, corpus/).
#   fuzz.sh [SECONDS]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root=$brolvane_root
seconds=${1:-900}
build="$root/build/fuzz"
"$root/scripts/setup.sh" fuzz

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBROLVANE_FUZZ=ON -DBROLVANE_SANITIZE=ON >/dev/null
cmake --build "$build" -j 4 --target gfx_tga_fuzz gfx_model_fuzz rarextract_fuzz \
    rarwriter_roundtrip_fuzz rarw_fuzz_seeds

run="$build/run"
mkdir -p "$run"/{tga,3ds,rar,roundtrip}/{corpus,seeds,artifacts}
cp /usr/share/games/gl-117/textures/*.tga "$run/tga/seeds/" 2>/dev/null || true
cp /usr/share/games/gl-117/models/*.3ds /usr/share/assimp/models/3DS/*.3[dD][sS] \
    "$run/3ds/seeds/" 2>/dev/null || true
"$build/bin/rarw_fuzz_seeds" "$run/rar/seeds"
cp "$root"/../shared/testdata/rar/*.rar "$run/rar/seeds/" 2>/dev/null || true

# name, target, options
targets=(
    "tga gfx_tga_fuzz -max_len=65536"
    "3ds gfx_model_fuzz -max_len=65536"
    "rar rarextract_fuzz"
    "roundtrip rarwriter_roundtrip_fuzz -max_len=20000"
)
export BROLVANE_NO_DIALOG=1
pids=()
for line in "${targets[@]}"; do
    read -r name target options <<<"$line"
    (cd "$run/$name" && nice -n 19 "$build/bin/$target" -fork=2 -ignore_crashes=1 \
        -max_total_time="$seconds" -close_fd_mask=3 -artifact_prefix=artifacts/ \
        -print_final_stats=1 $options corpus seeds "$root/tests/fuzz/$name" >fuzz.log 2>&1) &
    pids+=($!)
done
wait "${pids[@]}"
status=0
for line in "${targets[@]}"; do
    read -r name _ <<<"$line"
    echo "== $name: $(grep -E '^#[0-9]+' "$run/$name/fuzz.log" | tail -n 1)"
    if [ -n "$(ls -A "$run/$name/artifacts")" ]; then
        echo "   findings: $(ls "$run/$name/artifacts" | tr '\n' ' ')"
        status=1
    fi
done
exit $status
