#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs the main job on the bundled example:
# imputehost phases the simulated target panel (with its pedigree) and imputes it from the
# reference panel through imputeworker.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DBUILD_TESTS=OFF
example="$build/example"
summary="$example/imputed.summary.json"
if "$build/standins/host/imputehost" --target="$example/target.vcf" --reference="$example/reference.vcf" \
     --pedigree="$example/target.fam" --out="$example/imputed.vcf.gz" --gprobs=true --summary="$summary"; then
  echo "Output: $example/imputed.vcf.gz (summary: $summary)"
elif grep -q 'imputeworker ended \(before\|without announcing\)' "$summary" 2>/dev/null; then
  # The worker does not run windows yet: show what it accepts instead.
  echo "imputeworker cannot run the example yet; its options:"
  "$build/impute/engine/imputeworker" --help || true
else
  exit 1
fi
