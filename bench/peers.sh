#!/usr/bin/env bash
# imputeworker (through the stand-in host) against shapeit4 and minimac4 on
# the same simulated files with the same thread count: phasing without and
# with a reference panel, and imputation of an array target (one marker in
# ARRAY_EVERY typed) to the full panel. Prints wall time, peak memory, switch
# error and r^2 for both sides, and the time ratios (ours over the peer) last.
#   bench/peers.sh [--quick] [BUILD_DIR] [WORK_DIR]
# Sizes: TARGETS (200), MARKERS (25000), REFERENCES (300), ARRAY_EVERY (10),
# THREADS (4); --quick: 50 targets x 2000 markers, 100 reference samples.
# The panels come from a large outbred population (POPULATION=50000 diploids,
# GENERATIONS=100 since the ancestral blocks), where unrelated samples share
# little beyond short-range LD, as in public reference panels; a small
# population shares long recent segments, which favours a model that fits its
# switch rate to the panel. SIM names another imputesim (default: the build's),
# to run different builds on the same files.
set -euo pipefail
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-$build/peers}"
if [ "$quick" = 1 ]; then
  targets="${TARGETS:-50}"; markers="${MARKERS:-2000}"; references="${REFERENCES:-100}"
else
  targets="${TARGETS:-200}"; markers="${MARKERS:-25000}"; references="${REFERENCES:-300}"
fi
every="${ARRAY_EVERY:-10}"
threads="${THREADS:-4}"
chrom=20

for tool in shapeit4 minimac4 bcftools; do
  command -v "$tool" >/dev/null || { echo "peers.sh: $tool is not installed" >&2; exit 1; }
done
if [ ! -x "$build/standins/host/imputehost" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
fi
host="$build/standins/host/imputehost"
sim="${SIM:-$build/standins/sim/imputesim}"
population="${POPULATION:-50000}"
generations="${GENERATIONS:-100}"
score="python3 $root/bench/accuracy_score.py"
mkdir -p "$work/full" "$work/array"

# Unrelated samples only: both sides phase the same files without a pedigree.
"$sim" --out="$work/full" --seed=5 --markers="$markers" --reference="$references" \
  --target="$targets" --trios=0 --duos=0 --array-every=1 --chrom="$chrom" \
  --population="$population" --generations="$generations" >/dev/null
"$sim" --out="$work/array" --seed=5 --markers="$markers" --reference="$references" \
  --target="$targets" --trios=0 --duos=0 --array-every="$every" --chrom="$chrom" \
  --population="$population" --generations="$generations" >/dev/null

# The peers read compressed, indexed files; preparing them is not timed.
for set in full array; do
  for f in target reference; do
    bcftools view -Oz -o "$work/$set/$f.vcf.gz" "$work/$set/$f.vcf"
    bcftools index -f "$work/$set/$f.vcf.gz"
  done
done
minimac4 --compress-reference "$work/array/reference.vcf.gz" >"$work/array/reference.msav" \
  2>"$work/minimac4-compress.err"

# timed NAME COMMAND...: runs the command, keeps its wall time in seconds and
# its peak memory in KB (largest resident set of it and its children).
declare -A secs mem
timed() {
  local name="$1"; shift
  local start end
  start=$(date +%s.%N)
  if ! /usr/bin/time -f "%M" -o "$work/$name.mem" "$@" >"$work/$name.log" 2>&1; then
    echo "peers.sh: $name failed; see $work/$name.log" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  secs[$name]=$(echo "$end - $start" | bc)
  mem[$name]=$(tail -1 "$work/$name.mem")
  printf "  %-22s %8.1f s  %7.1f MB\n" "$name" "${secs[$name]}" "$(echo "scale=1; ${mem[$name]} / 1024" | bc)"
}

ratio() { echo "scale=3; $1 / $2" | bc; }

echo "== phasing $targets samples x $markers markers, no reference, $threads threads"
timed ours-phase "$host" --quiet --target="$work/full/target.vcf" --out="$work/ours-phase.vcf" \
  --impute=false --nthreads="$threads"
timed shapeit4-phase shapeit4 --input "$work/full/target.vcf.gz" --region "$chrom" \
  --output "$work/shapeit4-phase.vcf.gz" --thread "$threads"
echo "  switch error ours:     $($score switch "$work/ours-phase.vcf" "$work/full/truth.vcf")"
echo "  switch error shapeit4: $($score switch "$work/shapeit4-phase.vcf.gz" "$work/full/truth.vcf")"

echo "== the same with a $references-sample reference panel"
timed ours-phase-ref "$host" --quiet --target="$work/full/target.vcf" \
  --reference="$work/full/reference.vcf" --out="$work/ours-phase-ref.vcf" \
  --impute=false --nthreads="$threads"
timed shapeit4-phase-ref shapeit4 --input "$work/full/target.vcf.gz" \
  --reference "$work/full/reference.vcf.gz" --region "$chrom" \
  --output "$work/shapeit4-phase-ref.vcf.gz" --thread "$threads"
echo "  switch error ours:     $($score switch "$work/ours-phase-ref.vcf" "$work/full/truth.vcf")"
echo "  switch error shapeit4: $($score switch "$work/shapeit4-phase-ref.vcf.gz" "$work/full/truth.vcf")"

echo "== imputation: one marker in $every typed, to $markers markers"
timed ours-impute "$host" --quiet --target="$work/array/target.vcf" \
  --reference="$work/array/reference.vcf" --out="$work/ours-impute.vcf" \
  --impute=true --nthreads="$threads"
timed shapeit4-array shapeit4 --input "$work/array/target.vcf.gz" \
  --reference "$work/array/reference.vcf.gz" --region "$chrom" \
  --output "$work/shapeit4-array.vcf.gz" --thread "$threads"
bcftools index -f "$work/shapeit4-array.vcf.gz"
timed minimac4-impute minimac4 --threads "$threads" --format GT,DS --output-format vcf.gz \
  --output "$work/minimac4-impute.vcf.gz" "$work/array/reference.msav" "$work/shapeit4-array.vcf.gz"
peer_impute=$(echo "${secs[shapeit4-array]} + ${secs[minimac4-impute]}" | bc)
echo "  r2 ours (hard calls):"
$score r2 "$work/ours-impute.vcf" "$work/array/truth.vcf" "$work/array/target.vcf"
echo "  r2 shapeit4 + minimac4 (hard calls):"
$score r2 "$work/minimac4-impute.vcf.gz" "$work/array/truth.vcf" "$work/array/target.vcf"

echo "== ours over the peer (time; peak memory)"
echo "phase_mem_ratio=$(ratio "${mem[ours-phase]}" "${mem[shapeit4-phase]}")"
echo "phase_ref_mem_ratio=$(ratio "${mem[ours-phase-ref]}" "${mem[shapeit4-phase-ref]}")"
echo "impute_mem_ratio=$(ratio "${mem[ours-impute]}" "${mem[shapeit4-array]}")"
echo "phase_time_ratio=$(ratio "${secs[ours-phase]}" "${secs[shapeit4-phase]}")"
echo "phase_ref_time_ratio=$(ratio "${secs[ours-phase-ref]}" "${secs[shapeit4-phase-ref]}")"
echo "impute_time_ratio=$(ratio "${secs[ours-impute]}" "$peer_impute")"
