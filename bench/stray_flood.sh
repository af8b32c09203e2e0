#!/bin/bash
# Wall time of one imputehost run on the real panels, without and with a
# flood of stray local connections to its port, on a machine that holds many
# other processes (the host's cost of judging a connection once grew with
# them).
#
#   bench/stray_flood.sh IMPUTEHOST STRAYFLOOD [--processes=3000] [--rate=40]
#                        [--behaviour=send] [--limit=600] [-- host options...]
#
# STRAYFLOOD is tests/standins/host/strayflood of a build. Host options default
# to the real array panels at four threads. A run not done within --limit
# seconds is stopped and reported as such.
set -u
if [ $# -lt 2 ]; then
    sed -n '2,13p' "$0"
    exit 2
fi
host=$1
flood=$2
shift 2
processes=3000 rate=40 behaviour=send limit=600
while [ $# -gt 0 ]; do
    case $1 in
    --processes=*) processes=${1#*=} ;;
    --rate=*) rate=${1#*=} ;;
    --behaviour=*) behaviour=${1#*=} ;;
    --limit=*) limit=${1#*=} ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
work=$(mktemp -d)
if [ $# -eq 0 ]; then
    set -- --target=/work/panels/targ_array.vcf.gz --reference=/work/panels/ref.vcf.gz --nthreads=4 \
        --out="$work/out.vcf.gz"
fi

sleepers=()
cleanup() {
    for pid in "${sleepers[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for ((i = 0; i < processes; ++i)); do
    sleep 100000 &
    sleepers+=($!)
done
echo "processes on the machine: $(ls -d /proc/[0-9]* | wc -l)"

# One run; with a flood when $1 is "flood". Prints seconds and status.
run() {
    local start end status floodPid=
    start=$(date +%s.%N)
    timeout "$limit" "$host" "$@" --quiet --summary="$work/summary.json" 2> "$work/err.txt" &
    local hostPid=$!
    if [ "$mode" = flood ]; then
        # The host is timeout's child.
        local child=
        while [ -z "$child" ] && kill -0 "$hostPid" 2>/dev/null; do
            child=$(cat /proc/$hostPid/task/*/children 2>/dev/null | awk '{print $1}')
            [ -z "$child" ] && child=$(ps -o pid= --ppid "$hostPid" | awk 'NR==1{print $1}')
            sleep 0.01
        done
        "$flood" --pid="$child" --rate="$rate" --behaviour="$behaviour" --seconds="$limit" \
            --report="$work/flood.txt" &
        floodPid=$!
    fi
    wait "$hostPid"
    status=$?
    end=$(date +%s.%N)
    [ -n "$floodPid" ] && wait "$floodPid"
    local detail=
    [ "$mode" = flood ] && detail=", flood: $(cat "$work/flood.txt" 2>/dev/null)"
    [ $status -eq 124 ] && detail="$detail, stopped after $limit s"
    printf '%-14s %8.1f s  status %d%s\n' "$mode:" "$(echo "$end - $start" | bc)" "$status" "$detail"
    [ $status -ne 0 ] && tail -n 3 "$work/err.txt"
}
mode=no-flood run "$@"
mode=flood run "$@"
