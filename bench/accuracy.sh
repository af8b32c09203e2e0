#!/usr/bin/env bash
# Accuracy and speed of imputeworker end to end through the stand-in host on
# simulated panels: wall time and peak memory at 1 and 4 threads, switch error
# of the phased output against the true haplotypes (without and with the
# reference panel, a smaller sample, trio children), and imputation r^2 by
# minor-allele-frequency bin.
#   bench/accuracy.sh [BUILD_DIR] [WORK_DIR]
# Sizes can be changed through MARKERS, TARGETS, REFERENCES, TRIOS, ARRAY_EVERY;
# the simulated population through POPULATION (50000) and GENERATIONS (100),
# as in bench/peers.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-$build/accuracy}"
markers="${MARKERS:-20000}"
targets="${TARGETS:-500}"
references="${REFERENCES:-300}"
trios="${TRIOS:-10}"
every="${ARRAY_EVERY:-10}"
small="${SMALL_TARGETS:-100}"
population=(--population="${POPULATION:-50000}" --generations="${GENERATIONS:-100}")

if [ ! -x "$build/standins/host/imputehost" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
fi
host="$build/standins/host/imputehost"
sim="$build/standins/sim/imputesim"
score="python3 $root/bench/accuracy_score.py"
mkdir -p "$work/full" "$work/small"

# Full-density target for phasing (every marker typed), array target for imputation.
"$sim" --out="$work/full" --seed=5 --markers="$markers" --reference="$references" \
  --target="$targets" --trios="$trios" --duos=0 --array-every=1 "${population[@]}"
"$sim" --out="$work/small" --seed=5 --markers="$markers" --reference="$references" \
  --target="$small" --trios=0 --duos=0 --array-every=1 "${population[@]}"
mkdir -p "$work/array"
"$sim" --out="$work/array" --seed=5 --markers="$markers" --reference="$references" \
  --target="$targets" --trios=0 --duos=0 --array-every="$every" "${population[@]}"

# run NAME ARGS...: runs imputehost, prints wall time and peak memory (the
# largest resident set of the host and its worker).
run() {
  local name="$1"; shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/$name.mem" "$host" --quiet "$@" 2>"$work/$name.err"
  end=$(date +%s.%N)
  printf "%-28s wall %7.1f s   peak memory %7.1f MB\n" "$name" \
    "$(echo "$end - $start" | bc)" "$(echo "$(tail -1 "$work/$name.mem") / 1024" | bc -l)"
}

echo "== speed (phasing $targets samples x $markers markers, no reference)"
run phase-t1 --target="$work/full/target.vcf" --out="$work/phase-t1.vcf" --impute=false --nthreads=1
run phase-t4 --target="$work/full/target.vcf" --out="$work/phase-t4.vcf" --impute=false --nthreads=4

echo "== phasing accuracy (switch error rate of unrelated samples)"
grep -o 'TGT[0-9]*' <(head -c 1000000 "$work/full/target.fam") | sort -u > "$work/unrelated.txt"
printf "  %d samples, no reference:   %s\n" "$targets" \
  "$($score switch "$work/phase-t4.vcf" "$work/full/truth.vcf" "$work/unrelated.txt")"
run phase-small --target="$work/small/target.vcf" --out="$work/phase-small.vcf" --impute=false --nthreads=4
printf "  %d samples, no reference:   %s\n" "$small" \
  "$($score switch "$work/phase-small.vcf" "$work/small/truth.vcf")"
run phase-ref --target="$work/full/target.vcf" --reference="$work/full/reference.vcf" \
  --out="$work/phase-ref.vcf" --impute=false --nthreads=4
printf "  %d samples, with reference: %s\n" "$targets" \
  "$($score switch "$work/phase-ref.vcf" "$work/full/truth.vcf" "$work/unrelated.txt")"
run phase-ped --target="$work/full/target.vcf" --pedigree="$work/full/target.fam" \
  --out="$work/phase-ped.vcf" --impute=false --nthreads=4
grep -o 'TRIO[0-9]*_C' "$work/full/target.fam" | sort -u > "$work/children.txt"
printf "  trio children, pedigree:    %s\n" \
  "$($score switch "$work/phase-ped.vcf" "$work/full/truth.vcf" "$work/children.txt")"

echo "== imputation ($targets samples, one marker in $every typed, $references reference samples)"
run impute-t1 --target="$work/array/target.vcf" --reference="$work/array/reference.vcf" \
  --out="$work/impute-t1.vcf" --impute=true --nthreads=1
run impute-t4 --target="$work/array/target.vcf" --reference="$work/array/reference.vcf" \
  --out="$work/impute-t4.vcf" --impute=true --nthreads=4
$score r2 "$work/impute-t4.vcf" "$work/array/truth.vcf" "$work/array/target.vcf"
