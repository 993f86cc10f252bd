#!/usr/bin/env bash
# Kob's idle cost on the default desktop (memory window, clock, viewer) in a private Xvfb, measured from
# outside: CPU over KOB_IDLE_SECONDS (default 60) of doing nothing as a share of one core, wakes a second
# (times its threads went to sleep), and in how many of those seconds it drew (the clock must change in
# every one). Beside it `xprobe tick`, a program that does nothing but fill one cell once a second: the
# floor for anything with a clock on this machine, and what the figures are to be read against (a busy
# machine makes every wake dearer). KOB_IDLE_OTHER=BUILD_DIR measures that build's kob too, for a before
# and after. KOB_IDLE_ROUNDS rounds (default 3), the programs taking turns within each round, each a fresh
# start; the medians are the figures.
# Usage: bench/idle.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
probe="$build/bench/xprobe"
seconds=${KOB_IDLE_SECONDS:-60}
rounds=${KOB_IDLE_ROUNDS:-3}
other=${KOB_IDLE_OTHER:+$(cd "$KOB_IDLE_OTHER" && pwd)}
[ -x "$build/kob" ] && [ -x "$probe" ] || { echo "$0: $build/kob or $probe not found (build first)" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other/kob" ] || { echo "$0: $other/kob not found" >&2; exit 1; }
. "$here/xvfb_common.sh"
bench_need Xvfb

SUBJECT_PGID=""
idle_cleanup() {
    [ -n "$SUBJECT_PGID" ] && kill -- "-$SUBJECT_PGID" 2>/dev/null
    bench_cleanup
}
trap idle_cleanup EXIT

files="$bench_tmp/files"
mkdir -p "$files"
for i in $(seq -w 1 40); do echo "file $i" >"$files/file$i.txt"; done

# One round of one program: starts it through the probe, lets it settle, then watches it idle.
# Prints "CPU_PERCENT WAKES DRAWN SECONDS".
round() {
    (cd "$files" && "$probe" start 200 10000 -- "$@" >"$bench_tmp/start.out") || return 1
    SUBJECT_PGID=$(awk '{ print $3 }' "$bench_tmp/start.out")
    sleep 2
    "$probe" idle "$seconds" "$SUBJECT_PGID" | awk '{ print $2, $3, $4, $5 }'
    kill -- "-$SUBJECT_PGID" 2>/dev/null || true
    SUBJECT_PGID=""
    sleep 0.5
}

# Kob from a build directory, with a fresh home (its kob.dat) each time: the default desktop.
run_kob() {
    rm -rf "$bench_tmp/home" && mkdir -p "$bench_tmp/home"
    HOME="$bench_tmp/home" KOBDAT="$bench_tmp/home" KOBCFG="$1" KOBIGD="$1" KOBDRIVES="A=$files" round "$1/kob"
}

names=(kob)
[ -z "$other" ] || names+=(other)
names+=(floor)
declare -A CPUS WAKES
bench_start_xvfb
echo "== Idle on the default desktop ($rounds rounds of $seconds s) =="
for r in $(seq "$rounds"); do
    for name in "${names[@]}"; do
        case $name in
            kob) line=$(run_kob "$build") ;;
            other) line=$(run_kob "$other") ;;
            floor) line=$(round "$probe" tick) ;;
        esac || { echo "$0: $name drew nothing" >&2; exit 1; }
        echo "  round $r $(echo "$line" | awk -v n="$name" '{ printf "%-6s CPU %.4f %%, %.2f wakes/s, drawn in %d of %d s", n, $1, $2, $3, $4 }')"
        CPUS[$name]="${CPUS[$name]:-} $(echo "$line" | awk '{ print $1 }')"
        WAKES[$name]="${WAKES[$name]:-} $(echo "$line" | awk '{ print $2 }')"
    done
done
median_of() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
for name in "${names[@]}"; do
    case $name in kob) label="kob ($build)" ;; other) label="kob ($other)" ;; floor) label="floor (xprobe tick)" ;; esac
    printf 'idle CPU %s %%, %s wakes/s: %s\n' "$(echo "${CPUS[$name]}" | median_of)" "$(echo "${WAKES[$name]}" | median_of)" "$label"
done
