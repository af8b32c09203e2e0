#!/usr/bin/env bash
# How imputeworker's phasing time and peak memory grow with the panel: one
# series over the number of samples at a fixed marker count, one over the
# number of markers at a fixed sample count, each run through the stand-in
# host without a reference, and with shapeit4 on the same files when it is
# installed. Prints a line per run and, last, the growth exponents (slope of
# log CPU time and log peak memory against log size, least squares).
#   bench/scaling.sh [BUILD_DIR] [WORK_DIR]
# Series: SAMPLES ("100 200 500 1000 2000 5000") at SERIES_MARKERS (1000),
# MARKERS ("1000 2000 4000 8000 16000") at SERIES_SAMPLES (200), a series set
# empty (MARKERS="") not run; THREADS (4);
# a run longer than LIMIT seconds (1800) is stopped and ends its series.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-$build/scaling}"
samples_series="${SAMPLES-100 200 500 1000 2000 5000}"
markers_series="${MARKERS-1000 2000 4000 8000 16000}"
series_markers="${SERIES_MARKERS:-1000}"
series_samples="${SERIES_SAMPLES:-200}"
threads="${THREADS:-4}"
limit="${LIMIT:-1800}"
chrom=20

if [ ! -x "$build/standins/host/imputehost" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
fi
host="$build/standins/host/imputehost"
sim="$build/standins/sim/imputesim"
peer=""
if command -v shapeit4 >/dev/null && command -v bcftools >/dev/null; then peer=shapeit4; fi
mkdir -p "$work"

# run NAME COMMAND...: wall seconds, CPU seconds (user + system) and peak
# resident MB of the command and its children into $secs, $cpu and $mb; false
# when it failed or ran past the limit. CPU seconds move least with the load of
# a shared machine, so the exponents are fitted on them.
run() {
  local name="$1"; shift
  if ! timeout "$limit" /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$@" \
      >"$work/$name.log" 2>&1; then
    return 1
  fi
  read -r secs user system kb < <(tail -1 "$work/$name.time")
  cpu=$(echo "$user + $system" | bc)
  mb=$((kb / 1024))
}

# panel SAMPLES MARKERS: simulated unrelated target samples, every marker typed.
panel() {
  local dir="$work/panel-$1x$2"
  if [ ! -f "$dir/target.vcf.gz.csi" ]; then
    mkdir -p "$dir"
    "$sim" --out="$dir" --seed=5 --markers="$2" --reference=0 --target="$1" --trios=0 --duos=0 \
      --array-every=1 --chrom="$chrom" >/dev/null
    bcftools view -Oz -o "$dir/target.vcf.gz" "$dir/target.vcf" 2>/dev/null \
      && bcftools index -f "$dir/target.vcf.gz" 2>/dev/null || true
  fi
  echo "$dir"
}

results="$work/results.txt"
: >"$results"
# series KIND: one run per size, ours then the peer, until a run fails.
series() {
  local kind="$1" sizes="$2" n m dir
  for size in $sizes; do
    if [ "$kind" = samples ]; then n="$size"; m="$series_markers"; else n="$series_samples"; m="$size"; fi
    dir=$(panel "$n" "$m")
    local line="$kind $size"
    if run "ours-$n-$m" "$host" --quiet --target="$dir/target.vcf" --out="$work/ours-$n-$m.vcf" \
        --impute=false --nthreads="$threads"; then
      line="$line ours $secs $cpu $mb"
    else
      echo "scaling.sh: ours stopped at $n samples x $m markers (failed or over ${limit} s)" >&2
      break
    fi
    if [ -n "$peer" ] && run "peer-$n-$m" shapeit4 --input "$dir/target.vcf.gz" --region "$chrom" \
        --output "$work/peer-$n-$m.vcf.gz" --thread "$threads"; then
      line="$line peer $secs $cpu $mb"
    fi
    echo "$line" | tee -a "$results"
  done
}

echo "== phasing: wall s, CPU s, peak MB ($threads threads); series over samples at $series_markers markers"
series samples "$samples_series"
echo "== series over markers at $series_samples samples"
series markers "$markers_series"

# Least-squares slope of log(value) on log(size) per series, side and measure.
/usr/bin/python3 - "$results" <<'EOF'
import math, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
def slope(points):
    if len(points) < 2:
        return float("nan")
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(max(y, 1e-9)) for _, y in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else float("nan")
for kind in ("samples", "markers"):
    for side in ("ours", "peer"):
        time_points, mem_points = [], []
        for r in rows:
            if r[0] != kind or side not in r:
                continue
            i = r.index(side)
            time_points.append((float(r[1]), float(r[i + 2])))
            mem_points.append((float(r[1]), float(r[i + 3])))
        if time_points:
            print(f"{side}_time_exponent_{kind}={slope(time_points):.2f}")
            print(f"{side}_memory_exponent_{kind}={slope(mem_points):.2f}")
EOF
