#!/usr/bin/env bash
# run-fuzz.sh NAME SECONDS: builds the libFuzzer targets with clang and fuzzes
# NAME for SECONDS seconds, keeping new inputs in fuzz/NAME/corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"; seconds="${2:-60}"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages-fuzz.txt"
build="$root/build/fuzz"
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_FUZZERS=ON -DBUILD_TESTS=OFF >/dev/null
# Only the target's own program and what it links.
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target "fuzz_$name"
mkdir -p "$build/artifacts/$name"
"$build/fuzz/$name/fuzz_$name" -max_total_time="$seconds" -artifact_prefix="$build/artifacts/$name/" \
  "$root/fuzz/$name/corpus" 2>&1 | tail -n 5
