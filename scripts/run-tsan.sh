#!/usr/bin/env bash
# run-tsan.sh: builds with ThreadSanitizer, runs every test and one array
# imputation of the real panels at four threads, and fails on any report.
# PANELS names the folder of the real panels (targ_array.vcf.gz, ref.vcf.gz;
# made by ../shared/bench/real-panels.sh); without it the real-panel run is a
# failure under CI and left out elsewhere. TSAN_BUILD picks the build folder.
set -euo pipefail
unset CDPATH
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TSAN_BUILD:-$root/build/tsan}"
mkdir -p "$build"
# Absolute, since every test runs in its own folder and log_path is a path.
build="$(cd "$build" && pwd)"
bash "$root/scripts/install-deps.sh"
# -O1: the real-panel run takes minutes instead of hours, while the frames
# stay whole enough for readable stacks; a Debug build keeps the assertions.
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DENABLE_TSAN=ON -DBUILD_TESTS=ON \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g"

# Every report goes to a file as well, so that one in a child process whose
# status a test does not look at still fails the check. Last, so that a
# log_path of the caller's cannot send them elsewhere.
reports="$build/tsan-reports"
rm -rf "$reports" && mkdir -p "$reports"
# Quoted: the runtime splits its options at spaces, colons and commas.
export TSAN_OPTIONS="${TSAN_OPTIONS:-} log_path='$reports/report'"
# The runtime cannot say that it failed to write a report; a folder that
# takes no new file, before or after the run, fails the check instead.
probe() { : >"$reports/probe-$1" && rm -f "$reports/probe-$1"; }
probe before || { echo "run-tsan.sh: cannot write in $reports" >&2; exit 1; }
failed=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 1800) || failed=1

panels="${PANELS:-}"
if [ -n "$panels" ]; then
  "$build/standins/host/imputehost" --target="$panels/targ_array.vcf.gz" --reference="$panels/ref.vcf.gz" \
    --out="$build/tsan-real-array.vcf.gz" --nthreads=4 --quiet || failed=1
elif [ "${CI:-}" = true ]; then
  echo "run-tsan.sh: PANELS is not set: the real-panel run is required under CI" >&2
  failed=1
else
  echo "run-tsan.sh: PANELS is not set: the real-panel run is left out" >&2
fi

probe after || { echo "run-tsan.sh: $reports takes no new file: a report may be lost" >&2; failed=1; }
# A report file, even an empty one (a full disk), means the runtime found
# something.
files=$(find "$reports" -name 'report.*' | wc -l)
if [ "$files" -gt 0 ]; then
  cat "$reports"/report.* || true
  count=$(cat "$reports"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "run-tsan.sh: ThreadSanitizer wrote $files report files ($count reports readable) in $reports" >&2
  failed=1
fi
exit "$failed"
