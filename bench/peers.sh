#!/usr/bin/env bash
# imputeworker (through the stand-in host) against shapeit4 and minimac4 on
# the same files with the same thread count: phasing without and with a
# reference panel, and imputation of an array target to the full panel.
# Prints wall time, peak memory, switch error and r^2 for every side, and
# last the ratios, ours over the peer (time; peak memory of imputeworker
# alone, without the host, against the peer's process).
#   bench/peers.sh [--quick] [BUILD_DIR] [WORK_DIR]
#   REAL=1 [DIR=...] bench/peers.sh [BUILD_DIR] [WORK_DIR]
# RUNS picks the runs ("phase phase-ref impute", all by default); ratios
# are printed for those run.
# REAL=1: the real panels that ../shared/bench/real-panels.sh (beside the
# repository) makes in DIR (its default when DIR is not set): 203 targets of
# 1000 Genomes chr20 with their true phase, a 300-sample reference, 24,990
# markers and an array subset of them. The peers get the genetic map, and
# eagle phases too, as a second reference point; scores come from that
# folder's switch_error.py and impute_r2.py.
# Otherwise simulated panels. Sizes: TARGETS (200), MARKERS (25000),
# REFERENCES (300), ARRAY_EVERY (10), THREADS (4); --quick: 50 targets x 2000
# markers, 100 reference samples. The panels come from a large outbred
# population (POPULATION=50000 diploids, GENERATIONS=100 since the ancestral
# blocks), where unrelated samples share little beyond short-range LD, as in
# public reference panels; a small population shares long recent segments,
# which favours a model that fits its switch rate to the panel. SIM names
# another imputesim (default: the build's), to run different builds on the
# same files.
set -euo pipefail
quick=0
if [ "${1:-}" = "--quick" ]; then quick=1; shift; fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
work="${2:-$build/peers}"
real="${REAL:-0}"
runs=" ${RUNS:-phase phase-ref impute} "
wants() { [[ "$runs" == *" $1 "* ]]; }
threads="${THREADS:-4}"
chrom=20

tools="shapeit4 minimac4 bcftools"
[ "$real" = 1 ] && tools="$tools bio-eagle"
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "peers.sh: $tool is not installed" >&2; exit 1; }
done
if [ ! -x "$build/standins/host/imputehost" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
fi
host="$build/standins/host/imputehost"
mkdir -p "$work"

# The host runs the worker through this wrapper, which keeps the worker's
# own peak memory (VmHWM, read every 0.1 s) in $PEERS_WORKER_MEM: the host
# holds the panels it serves, the worker only what it computes. The worker
# must keep the wrapper's process (the host checks who opens its
# connections), so the wrapper execs it and a watcher reads its status.
wrapper="$work/worker-mem.sh"
cat >"$wrapper" <<EOF
#!/bin/sh
pid=\$\$
(
  while [ -e /proc/\$pid/status ]; do
    while read -r key kb rest; do
      [ "\$key" = VmHWM: ] && echo "\$kb" >"\$PEERS_WORKER_MEM"
    done </proc/\$pid/status
    sleep 0.1
  done
) </dev/null >/dev/null 2>&1 &
exec "$build/impute/worker/imputeworker" "\$@"
EOF
chmod +x "$wrapper"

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

# ours NAME HOST-OPTIONS...: a host run, timed as a whole; its memory is the
# worker's alone (the whole run's is printed beside it).
ours() {
  local name="$1"; shift
  PEERS_WORKER_MEM="$work/$name.worker-mem" timed "$name" "$host" --quiet --worker="$wrapper" \
    --nthreads="$threads" "$@"
  local whole="${mem[$name]}"
  sleep 0.3  # the watcher's last reading
  mem[$name]=$(tail -1 "$work/$name.worker-mem")
  printf "  %-22s %19.1f MB worker alone (%.1f MB with the host)\n" "" \
    "$(echo "scale=1; ${mem[$name]} / 1024" | bc)" "$(echo "scale=1; $whole / 1024" | bc)"
}

ratio() { echo "scale=3; $1 / $2" | bc; }

if [ "$real" = 1 ]; then
  panels=$(cd "$(bash "$root/../shared/bench/real-panels.sh" ${DIR:+"$DIR"} | tail -1)" && pwd)
  scripts="$root/../shared/bench"
  switch() { python3 "$scripts/switch_error.py" "$1" "$panels/truth.vcf.gz" | tail -1; }
  r2() { python3 "$scripts/impute_r2.py" "$1" "$panels/truth.vcf.gz" "$panels/scaf.pos" "$2"; }
  map=(--map "$panels/gmap.gz")
  eagle_map=(--geneticMapFile "$panels/eagle_map.txt.gz")
  unphased="$panels/unph.vcf.gz"
  if wants phase; then
  echo "== phasing $(bcftools query -l "$unphased" | wc -l) samples x $(bcftools index -n "$unphased")" \
    "markers of $panels, no reference, $threads threads"
  ours ours-phase --target="$unphased" --out="$work/ours-phase.vcf.gz" --impute=false
  timed shapeit4-phase shapeit4 --input "$unphased" "${map[@]}" --region "$chrom" \
    --output "$work/shapeit4-phase.vcf.gz" --thread "$threads"
  timed eagle-phase bio-eagle --vcf "$unphased" "${eagle_map[@]}" --numThreads "$threads" \
    --outPrefix "$work/eagle-phase"
  echo "  switch error ours:     $(switch "$work/ours-phase.vcf.gz")"
  echo "  switch error shapeit4: $(switch "$work/shapeit4-phase.vcf.gz")"
  echo "  switch error eagle:    $(switch "$work/eagle-phase.vcf.gz")"
  fi

  if wants phase-ref; then
  echo "== the same with the $(bcftools query -l "$panels/ref.vcf.gz" | wc -l)-sample reference panel"
  ours ours-phase-ref --target="$unphased" --reference="$panels/ref.vcf.gz" \
    --out="$work/ours-phase-ref.vcf.gz" --impute=false
  timed shapeit4-phase-ref shapeit4 --input "$unphased" --reference "$panels/ref.bcf" "${map[@]}" \
    --region "$chrom" --output "$work/shapeit4-phase-ref.vcf.gz" --thread "$threads"
  timed eagle-phase-ref bio-eagle --vcfTarget "$unphased" --vcfRef "$panels/ref.bcf" "${eagle_map[@]}" \
    --numThreads "$threads" --outPrefix "$work/eagle-phase-ref"
  echo "  switch error ours:     $(switch "$work/ours-phase-ref.vcf.gz")"
  echo "  switch error shapeit4: $(switch "$work/shapeit4-phase-ref.vcf.gz")"
  echo "  switch error eagle:    $(switch "$work/eagle-phase-ref.vcf.gz")"
  fi

  if wants impute; then
  echo "== imputation: the $(bcftools index -n "$panels/targ_array.vcf.gz") array markers to" \
    "$(bcftools index -n "$panels/ref.vcf.gz")"
  ours ours-impute --target="$panels/targ_array.vcf.gz" --reference="$panels/ref.vcf.gz" \
    --out="$work/ours-impute.vcf.gz" --impute=true
  timed shapeit4-array shapeit4 --input "$panels/targ_array.vcf.gz" \
    --reference "$panels/ref_array.vcf.gz" "${map[@]}" --region "$chrom" \
    --output "$work/shapeit4-array.vcf.gz" --thread "$threads"
  bcftools index -f "$work/shapeit4-array.vcf.gz"
  timed minimac4-impute minimac4 --threads "$threads" --format GT,DS --output-format vcf.gz \
    --output "$work/minimac4-impute.vcf.gz" "$panels/ref.msav" "$work/shapeit4-array.vcf.gz"
  echo "  r2 ours (hard calls):"
  r2 "$work/ours-impute.vcf.gz" GT
  echo "  r2 shapeit4 + minimac4 (hard calls, then dosages):"
  r2 "$work/minimac4-impute.vcf.gz" GT
  r2 "$work/minimac4-impute.vcf.gz" DS
  fi
else
  if [ "$quick" = 1 ]; then
    targets="${TARGETS:-50}"; markers="${MARKERS:-2000}"; references="${REFERENCES:-100}"
  else
    targets="${TARGETS:-200}"; markers="${MARKERS:-25000}"; references="${REFERENCES:-300}"
  fi
  every="${ARRAY_EVERY:-10}"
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

  if wants phase; then
  echo "== phasing $targets samples x $markers markers, no reference, $threads threads"
  ours ours-phase --target="$work/full/target.vcf" --out="$work/ours-phase.vcf" --impute=false
  timed shapeit4-phase shapeit4 --input "$work/full/target.vcf.gz" --region "$chrom" \
    --output "$work/shapeit4-phase.vcf.gz" --thread "$threads"
  echo "  switch error ours:     $($score switch "$work/ours-phase.vcf" "$work/full/truth.vcf")"
  echo "  switch error shapeit4: $($score switch "$work/shapeit4-phase.vcf.gz" "$work/full/truth.vcf")"
  fi

  if wants phase-ref; then
  echo "== the same with a $references-sample reference panel"
  ours ours-phase-ref --target="$work/full/target.vcf" --reference="$work/full/reference.vcf" \
    --out="$work/ours-phase-ref.vcf" --impute=false
  timed shapeit4-phase-ref shapeit4 --input "$work/full/target.vcf.gz" \
    --reference "$work/full/reference.vcf.gz" --region "$chrom" \
    --output "$work/shapeit4-phase-ref.vcf.gz" --thread "$threads"
  echo "  switch error ours:     $($score switch "$work/ours-phase-ref.vcf" "$work/full/truth.vcf")"
  echo "  switch error shapeit4: $($score switch "$work/shapeit4-phase-ref.vcf.gz" "$work/full/truth.vcf")"
  fi

  if wants impute; then
  echo "== imputation: one marker in $every typed, to $markers markers"
  ours ours-impute --target="$work/array/target.vcf" --reference="$work/array/reference.vcf" \
    --out="$work/ours-impute.vcf" --impute=true
  timed shapeit4-array shapeit4 --input "$work/array/target.vcf.gz" \
    --reference "$work/array/reference.vcf.gz" --region "$chrom" \
    --output "$work/shapeit4-array.vcf.gz" --thread "$threads"
  bcftools index -f "$work/shapeit4-array.vcf.gz"
  timed minimac4-impute minimac4 --threads "$threads" --format GT,DS --output-format vcf.gz \
    --output "$work/minimac4-impute.vcf.gz" "$work/array/reference.msav" "$work/shapeit4-array.vcf.gz"
  echo "  r2 ours (hard calls):"
  $score r2 "$work/ours-impute.vcf" "$work/array/truth.vcf" "$work/array/target.vcf"
  echo "  r2 shapeit4 + minimac4 (hard calls):"
  $score r2 "$work/minimac4-impute.vcf.gz" "$work/array/truth.vcf" "$work/array/target.vcf"
  fi
fi
echo "== ours over the peer (time; peak memory of the worker alone)"
if wants phase; then
  echo "phase_mem_ratio=$(ratio "${mem[ours-phase]}" "${mem[shapeit4-phase]}")"
  echo "phase_time_ratio=$(ratio "${secs[ours-phase]}" "${secs[shapeit4-phase]}")"
fi
if wants phase-ref; then
  echo "phase_ref_mem_ratio=$(ratio "${mem[ours-phase-ref]}" "${mem[shapeit4-phase-ref]}")"
  echo "phase_ref_time_ratio=$(ratio "${secs[ours-phase-ref]}" "${secs[shapeit4-phase-ref]}")"
fi
if wants impute; then
  peer_impute=$(echo "${secs[shapeit4-array]} + ${secs[minimac4-impute]}" | bc)
  echo "impute_mem_ratio=$(ratio "${mem[ours-impute]}" "${mem[shapeit4-array]}")"
  echo "impute_time_ratio=$(ratio "${secs[ours-impute]}" "$peer_impute")"
fi
if [ "$real" = 1 ]; then
  echo "== ours over eagle"
  if wants phase; then
    echo "phase_eagle_mem_ratio=$(ratio "${mem[ours-phase]}" "${mem[eagle-phase]}")"
    echo "phase_eagle_time_ratio=$(ratio "${secs[ours-phase]}" "${secs[eagle-phase]}")"
  fi
  if wants phase-ref; then
    echo "phase_ref_eagle_mem_ratio=$(ratio "${mem[ours-phase-ref]}" "${mem[eagle-phase-ref]}")"
    echo "phase_ref_eagle_time_ratio=$(ratio "${secs[ours-phase-ref]}" "${secs[eagle-phase-ref]}")"
  fi
fi
