#!/usr/bin/env bash
# Idle CPU of the SDL front end: the input demo and then the shell in a private Xvfb, its user + system time over 10 s
# (KOB_IDLE_SECONDS to change), as a percentage of one core. Usage: bench/idle_cpu.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
kob="$build/kob"
seconds=${KOB_IDLE_SECONDS:-10}
[ -x "$kob" ] || { echo "$0: $kob not found (build first)" >&2; exit 1; }
. "$here/xvfb_common.sh"
bench_need Xvfb xdotool

# utime + stime in clock ticks; the fields after the ")" that ends the command name.
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

measure() {
    local what=$1
    sleep 1  # let start-up work settle
    local before after hz
    before=$(cpu_ticks "$DEMO_PID")
    sleep "$seconds"
    after=$(cpu_ticks "$DEMO_PID")
    hz=$(getconf CLK_TCK)
    awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v what="$what" \
        'BEGIN { printf "idle CPU of %s under Xvfb: %.2f %% of one core over %d s (%d ticks)\n", what, 100 * t / (hz * s), s, t }'
    kill "$DEMO_PID" 2>/dev/null && wait "$DEMO_PID" 2>/dev/null || true
    DEMO_PID=""
}

bench_start_xvfb
bench_start_demo "$kob"
measure "kob --input-demo"
# The shell with its default desktop: the clock ticks, the memory window checks free memory.
bench_start_shell "$kob"
measure "the shell (clock and memory window)"
