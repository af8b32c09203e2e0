#!/usr/bin/python3
"""Peak resident memory of imputeworker per stage of one imputehost run.

    bench/stage_memory.py IMPUTEHOST [host options...]

Runs the host (without --quiet), reads the resident set of the host and of
its worker child from /proc every 50 ms, and charges each reading to the
stage the host's progress line names ("burn-in", "phasing (refined)", ...).
Prints the largest worker and host readings per stage in the order the stages
came, then the worker's own high-water mark (VmHWM, which catches peaks
between readings).
"""
import os
import re
import subprocess
import sys
import threading
import time

STAGE = re.compile(r"markers so far: (.*?)(?: \d+/\d+)?(?: - .*)?$")


def status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command = [a for a in sys.argv[1:] if a != "--quiet"]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, bufsize=1)
    state = {"stage": "start", "worker": 0, "hwm": 0, "done": False}
    peaks = {}
    order = []
    lock = threading.Lock()

    def poll():
        while not state["done"]:
            kids = children(process.pid)
            if kids:
                state["worker"] = kids[0]
            worker = state["worker"]
            rss = status_kb(worker, "VmRSS") if worker else 0
            hwm = status_kb(worker, "VmHWM") if worker else 0
            host = status_kb(process.pid, "VmRSS")
            with lock:
                state["hwm"] = max(state["hwm"], hwm)
                stage = state["stage"]
                w, h = peaks.get(stage, (0, 0))
                peaks[stage] = (max(w, rss), max(h, host))
            time.sleep(0.05)

    poller = threading.Thread(target=poll)
    poller.start()
    for line in process.stdout:
        match = STAGE.search(line.rstrip("\n"))
        if match:
            with lock:
                state["stage"] = match.group(1)
                if match.group(1) not in order:
                    order.append(match.group(1))
    status = process.wait()
    state["done"] = True
    poller.join()
    print(f"{'stage':<24} {'worker MB':>10} {'host MB':>8}")
    for name in ["start"] + order:
        if name in peaks:
            w, h = peaks[name]
            print(f"{name:<24} {w / 1024:10.1f} {h / 1024:8.1f}")
    print(f"worker VmHWM {state['hwm'] / 1024:.1f} MB")
    sys.exit(status)


if __name__ == "__main__":
    main()
