#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs the main job on the bundled example:
# imputehost phases the simulated target panel (with its pedigree) and imputes it from the
# reference panel through imputeworker. Fails when the host or the worker fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
build="$root/build/release"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DBUILD_TESTS=OFF
example="$build/example"
summary="$example/imputed.summary.json"
if ! "$build/standins/host/imputehost" --target="$example/target.vcf" --reference="$example/reference.vcf" \
     --pedigree="$example/target.fam" --out="$example/imputed.vcf.gz" --gprobs=true --summary="$summary"; then
  echo "run-example: the run failed (summary: $summary)" >&2
  exit 1
fi
echo "Output: $example/imputed.vcf.gz (summary: $summary)"
