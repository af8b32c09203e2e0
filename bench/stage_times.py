#!/usr/bin/python3
"""Wall time per stage of one imputehost run, read off its progress lines.

    bench/stage_times.py IMPUTEHOST [host options...]

Runs the host (without --quiet) and stamps each progress line as it arrives;
a line's stage ("burn-in", "phasing", "phasing (refined)", ...) lasts until the
next line. Prints seconds and share per stage, summed over all windows.
"""
import re
import subprocess
import sys
import time

# "[12s] window 3, 4500 markers written: burn-in 2/5 - this window writes ..."
STAGE = re.compile(r"^\[\d+s\] window \d+, \d+ markers written: (.*?)(?: \d+/\d+)?(?: - .*)?$")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command = [a for a in sys.argv[1:] if a != "--quiet"]
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, bufsize=1)
    totals = {}
    order = []
    stage, since = "start", start
    for line in process.stdout:
        match = STAGE.search(line.rstrip("\n"))
        if not match:
            continue
        now = time.monotonic()
        totals[stage] = totals.get(stage, 0.0) + now - since
        if stage not in order:
            order.append(stage)
        stage, since = match.group(1), now
    status = process.wait()
    end = time.monotonic()
    totals[stage] = totals.get(stage, 0.0) + end - since
    if stage not in order:
        order.append(stage)
    total = end - start
    for name in order:
        print(f"{name:<24} {totals[name]:9.1f} s {100.0 * totals[name] / total:6.1f} %")
    print(f"{'total':<24} {total:9.1f} s")
    sys.exit(status)


if __name__ == "__main__":
    main()
