#!/usr/bin/env bash
# Installs what is missing, builds optimised and runs the main job on the bundled example:
# imputehost phases the simulated target panel (with its pedigree) and imputes it from the
# reference panel through imputeworker; then vudirunner runs the stand-in VUDI engine on the
# bundled family example. Fails when the host, the worker or the runner fails.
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

# vudirunner with the stand-in engine on the family example made at build time:
# phenotypes in columns 4 and 5, markers in columns 6 to 10.
vudi="$example/vudi"
rm -f "$vudi/results.dsf"
"$build/vudi/vudirunner" 2 6 11 "$vudi/options.xml" "$vudi/family.dsf" "$vudi/results.dsf"
if [ ! -f "$vudi/results.dsf" ]; then
  echo "run-example: vudirunner wrote no results" >&2
  exit 1
fi
echo "Output: $vudi/results.dsf"
