#!/usr/bin/env bash
# run-fuzz.sh NAME SECONDS: builds the libFuzzer targets with clang and fuzzes
# NAME for SECONDS seconds, keeping new inputs in fuzz/NAME/corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"; seconds="${2:-60}"
bash "$root/scripts/install-deps.sh" "$root/scripts/packages-fuzz.txt"
build="$root/build/fuzz"
CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_FUZZERS=ON -DBUILD_TESTS=OFF
mkdir -p "$build/artifacts/$name"
"$build/fuzz/$name/fuzz_$name" -max_total_time="$seconds" -artifact_prefix="$build/artifacts/$name/" \
  "$root/fuzz/$name/corpus" 2>&1 | tail -n 5
