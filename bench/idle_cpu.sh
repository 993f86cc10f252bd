#!/usr/bin/env bash
# Idle CPU of the SDL front end: the input demo in a private Xvfb, its user + system time over 10 s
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

bench_start_xvfb
bench_start_demo "$kob"
sleep 1  # let start-up work settle
before=$(cpu_ticks "$DEMO_PID")
sleep "$seconds"
after=$(cpu_ticks "$DEMO_PID")
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "idle CPU of kob --input-demo under Xvfb: %.2f %% of one core over %d s (%d ticks)\n", 100 * t / (hz * s), s, t }'
