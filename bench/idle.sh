#!/usr/bin/env bash
# Kob's idle cost on the default desktop (memory window, clock, viewer) in a private Xvfb, measured from
# outside: CPU over KOB_IDLE_SECONDS (default 60) of doing nothing as a share of one core, wakes a second
# (times its threads went to sleep), and in how many of those seconds it drew (the clock must change in
# every one). KOB_IDLE_ROUNDS rounds (default 3), each a fresh start; the median is the figure. The same
# is measured for `xprobe tick`, a program that does nothing but fill one cell once a second: the floor
# for anything with a clock on this machine.
# Usage: bench/idle.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
kob="$build/kob"
probe="$build/bench/xprobe"
seconds=${KOB_IDLE_SECONDS:-60}
rounds=${KOB_IDLE_ROUNDS:-3}
[ -x "$kob" ] && [ -x "$probe" ] || { echo "$0: $kob or $probe not found (build first)" >&2; exit 1; }
. "$here/xvfb_common.sh"
bench_need Xvfb

SUBJECT_PGID=""
idle_cleanup() {
    [ -n "$SUBJECT_PGID" ] && kill -- "-$SUBJECT_PGID" 2>/dev/null
    bench_cleanup
}
trap idle_cleanup EXIT

files="$bench_tmp/files"
mkdir -p "$files" "$bench_tmp/home"
for i in $(seq -w 1 40); do echo "file $i" >"$files/file$i.txt"; done

# One round: starts the command through the probe, lets it settle, then watches it idle.
# Prints "CPU_PERCENT WAKES DRAWN SECONDS".
round() {
    (cd "$files" && HOME="$bench_tmp/home" "$probe" start 200 10000 -- "$@" >"$bench_tmp/start.out") || return 1
    SUBJECT_PGID=$(awk '{ print $3 }' "$bench_tmp/start.out")
    sleep 2
    "$probe" idle "$seconds" "$SUBJECT_PGID" | awk '{ print $2, $3, $4, $5 }'
    kill -- "-$SUBJECT_PGID" 2>/dev/null || true
    SUBJECT_PGID=""
    sleep 0.5
}

median_of() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

measure() {
    local name=$1 cpus="" wakes="" line
    shift
    for r in $(seq "$rounds"); do
        line=$(round "$@") || { echo "$0: $name drew nothing" >&2; return; }
        echo "  $name round $r: CPU $(echo "$line" | awk '{ printf "%.4f %%, %.2f wakes/s, drawn in %d of %d s", $1, $2, $3, $4 }')"
        cpus="$cpus $(echo "$line" | awk '{ print $1 }')"
        wakes="$wakes $(echo "$line" | awk '{ print $2 }')"
    done
    printf '%-12s idle CPU %s %% (median of %d x %d s), %s wakes/s\n' "$name" "$(echo $cpus | tr ' ' '\n' | median_of)" \
        "$rounds" "$seconds" "$(echo $wakes | tr ' ' '\n' | median_of)"
}

bench_start_xvfb
echo "== Idle on the default desktop ($rounds rounds of $seconds s) =="
KOBDAT="$bench_tmp/home" KOBCFG="$build" KOBDRIVES="A=$files" measure kob "$kob"
measure floor "$probe" tick
