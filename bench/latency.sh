#!/usr/bin/env bash
# Input-to-screen latency of the SDL front end: keys injected into the input demo in a private Xvfb with
# xdotool, timed until the frame showing them is presented (KOB_TRACE_PRESENT=1 makes kob print each
# present). Two figures: in the program (SDL event taken -> frame presented) and end to end (before
# xdotool starts -> frame presented; this includes starting xdotool). Usage: bench/latency.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build-bench}
kob="$build/kob"
rounds=${KOB_LATENCY_ROUNDS:-20}
[ -x "$kob" ] || { echo "$0: $kob not found (build first)" >&2; exit 1; }
. "$here/xvfb_common.sh"
bench_need Xvfb xdotool

bench_start_xvfb
bench_start_demo "$kob" KOB_TRACE_PRESENT=1
trace="$bench_tmp/demo.err"
xdotool mousemove --window "$WINDOW" 10 10
xdotool windowfocus "$WINDOW" 2>/dev/null || true
sleep 1

keys=(a b c d e f g h i j k l m n o p q r s t u v w x y z)
: >"$bench_tmp/samples"
for i in $(seq "$rounds"); do
    seen=$(grep -c '^present' "$trace" || true)
    start=$(date +%s%6N)
    xdotool key "${keys[$(((i - 1) % 26))]}"
    line=""
    for _ in $(seq 200); do
        # The first present after the key that carries an input time is the one that shows it.
        line=$(grep '^present' "$trace" | tail -n +"$((seen + 1))" | awk '$4 != 0 { print; exit }')
        [ -n "$line" ] && break
        sleep 0.01
    done
    if [ -z "$line" ]; then
        echo "$0: no frame presented after key $i" >&2
        continue
    fi
    set -- $line
    echo "$(($4 > start ? $2 - $4 : $2 - start)) $(($2 - start))" >>"$bench_tmp/samples"
    sleep 0.2
done

summary() {
    sort -n | awk -v what="$1" '{ v[NR] = $1 } END {
        if (NR == 0) { print what ": no samples"; exit }
        printf "%s: median %.2f ms, min %.2f ms, max %.2f ms over %d keys\n", what, v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000, NR }'
}
awk '{ print $1 }' "$bench_tmp/samples" | summary "input-to-screen latency in kob (event taken -> frame presented)"
awk '{ print $2 }' "$bench_tmp/samples" | summary "input-to-screen latency end to end (xdotool started -> frame presented)"
