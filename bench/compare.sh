#!/usr/bin/env bash
# Kob side by side with the file managers a user would pick instead (mc in tmux in an xterm, xfe, pcmanfm;
# each only when installed), all measured from outside the same way in one private Xvfb:
#   start     start to the first complete frame: the last drawing of the first burst (nothing drawn for
#             200 ms after it), median of KOB_START_ROUNDS runs (default 5); and the CPU time the started
#             process had used by then (wall time on a loaded machine includes waiting for a core)
#   memory    resident memory 1 s after start, the program's processes together
#   idle      CPU over KOB_IDLE_SECONDS (default 20) of doing nothing, as a share of one core
#   key       key (sent through XTest) to the first changed pixels, median and 95th percentile of
#             KOB_KEY_ROUNDS keys (default 40): Down and Up in the peers' file lists, letters in Kob's input demo
#   listing   Kob and mc started on a directory of KOB_LISTING_FILES empty files with 8.3 names (default
#             300,000, made once), start to the first drawing that shows its list: the picture of the list is
#             taken once the program has gone idle on it, then each of KOB_LISTING_ROUNDS rounds (default 5)
#             is timed to the damage after which the screen first reads back as that picture; the median,
#             and Kob's time as a share of mc's. Kob opens its default desktop (no kob.dat), whose viewer
#             lists drive A: on the directory; mc lists it in both panels, as it does when started there.
# and, for a listing of 100,000 and 300,000 files, mc's resident bytes per entry beside the viewer's own
# (BM_ViewerMemory). KOB_PEERS lists the peers to measure (default "mc xfe pcmanfm"; empty for Kob alone),
# KOB_BENCH_FILTER the Google Benchmark cases. KOB_BENCH_USER=NAME runs every program as that user, as a person would run
# it (the benchmark itself runs as root; a program started by root gets no per-user caches, such as the
# X library's compiled Compose table). Usage: bench/compare.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-bench}" && pwd)
kob="$build/kob"
probe="$build/bench/xprobe"
start_rounds=${KOB_START_ROUNDS:-5}
idle_seconds=${KOB_IDLE_SECONDS:-20}
key_rounds=${KOB_KEY_ROUNDS:-40}
listing_files=${KOB_LISTING_FILES:-300000}
listing_rounds=${KOB_LISTING_ROUNDS:-5}
[ -x "$kob" ] && [ -x "$probe" ] || { echo "$0: $kob or $probe not found (build first)" >&2; exit 1; }
. "$here/xvfb_common.sh"
bench_need Xvfb xdotool

SUBJECT_PGID=""
TMUX_SOCKET="kob-bench-$$"
compare_cleanup() {
    [ -n "$SUBJECT_PGID" ] && kill -- "-$SUBJECT_PGID" 2>/dev/null
    tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
    bench_cleanup
}
trap compare_cleanup EXIT

# A directory of files for the file lists, and a fresh home for every program's settings.
files="$bench_tmp/files"
mkdir -p "$files" "$bench_tmp/home"
for i in $(seq -w 1 40); do echo "file $i" >"$files/file$i.txt"; done
# The listing's directory, in one of its own that nothing else changes (mc shows the parent's time).
listing="$bench_tmp/listing/files"
mkdir -p "$listing" "$bench_tmp/listing-home"
(cd "$listing" && seq -f 'F%07.0f.TXT' 0 $((listing_files - 1)) | xargs touch)

# Every process of the program: the tree under the started one, and the tmux server mc runs in.
subject_pids() {
    local roots="$1"
    if [ "$2" = mc ]; then roots="$roots $(tmux -L "$TMUX_SOCKET" display -p '#{pid}' 2>/dev/null || true)"; fi
    ps -eo pid=,ppid= | awk -v roots="$roots" '
        { parent[$1] = $2; pids[NR] = $1 }
        END {
            n = split(roots, r, " "); for (i = 1; i <= n; i++) keep[r[i]] = 1
            do { grew = 0; for (i in pids) { p = pids[i]; if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grew = 1 } } } while (grew)
            for (p in keep) print p }'
}
rss_kb() { for p in $1; do awk '/^VmRSS/ { print $2 }' "/proc/$p/status" 2>/dev/null; done | awk '{ s += $1 } END { print s + 0 }'; }
cpu_ns() { for p in $1; do cat /proc/"$p"/task/*/schedstat 2>/dev/null; done | awk '{ s += $1 } END { printf "%d\n", s }'; }
stop_subject() {
    [ -n "$SUBJECT_PGID" ] && kill -- "-$SUBJECT_PGID" 2>/dev/null || true
    tmux -L "$TMUX_SOCKET" kill-server 2>/dev/null || true
    SUBJECT_PGID=""
    sleep 0.5
}
median_p95() {
    sort -n | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "-"; exit }
        i = int(0.95 * NR + 0.999); if (i > NR) i = NR
        printf "%.2f / %.2f ms\n", v[int((NR + 1) / 2)] / 1000, v[i] / 1000 }'
}

# Starts the subject once through the probe; sets SUBJECT_PGID and START_MS. START_DIR is where it starts,
# START_TIMEOUT its time to draw in ms, START_SAME the probe's picture to wait for (--same X Y W H FILE).
START_DIR=$files
START_TIMEOUT=10000
START_SAME=()
start_once() {
    local drew=0
    (cd "$START_DIR" && HOME="$bench_tmp/home" "$probe" start 200 "$START_TIMEOUT" "${START_SAME[@]}" -- "${as_user[@]}" "$@" \
        >"$bench_tmp/start.out" 2>>"$bench_tmp/probe.err") || drew=1
    SUBJECT_PGID=$(awk '{ print $3 }' "$bench_tmp/start.out")  # also when it failed: to be stopped
    [ "$drew" = 0 ] || return 1
    START_MS=$(awk '{ print $2 }' "$bench_tmp/start.out")
    START_CPU=$(awk '{ print $4 }' "$bench_tmp/start.out")
}

window_of() {  # the subject's visible window, by name for Kob and by process for the others
    if [ "$1" = kob ]; then
        timeout 10 xdotool search --sync --onlyvisible --name '^Kob$' | head -n1
    else
        local p
        {
            for p in $(subject_pids "$SUBJECT_PGID" "$1"); do
                xdotool search --onlyvisible --pid "$p" 2>/dev/null | head -n1
            done
            xdotool search --onlyvisible --class "$1" 2>/dev/null | head -n1  # a program that names no process
        } | head -n1
    fi
}

median() { sort -n | awk -v f="$1" '{ v[NR] = $1 } END { if (NR) printf f, v[int((NR + 1) / 2)]; else print "-" }'; }
declare -A START STARTCPU MEMORY IDLE KEY
measure() {
    local name=$1 keys=$2
    shift 2
    local starts="" cpus="" round
    for round in $(seq "$start_rounds"); do
        start_once "$@" || { echo "$0: $name drew nothing" >&2; stop_subject; return; }
        starts="$starts $START_MS"
        cpus="$cpus $START_CPU"
        [ "$round" = "$start_rounds" ] || stop_subject
    done
    START[$name]=$(echo $starts | tr ' ' '\n' | median "%.0f ms")
    STARTCPU[$name]=$(echo $cpus | tr ' ' '\n' | median "%.1f ms")
    sleep 1
    local pids
    pids=$(subject_pids "$SUBJECT_PGID" "$name")
    MEMORY[$name]=$(awk -v k="$(rss_kb "$pids")" 'BEGIN { printf "%.1f MB", k / 1024 }')
    local before after
    before=$(cpu_ns "$pids")
    sleep "$idle_seconds"
    after=$(cpu_ns "$(subject_pids "$SUBJECT_PGID" "$name")")
    # A thread that ended meanwhile takes its time with it: the figure is then a lower bound, at least 0.
    IDLE[$name]=$(awk -v d="$((after - before))" -v s="$idle_seconds" 'BEGIN { if (d < 0) d = 0; printf "%.3f %%", 100 * d / (s * 1e9) }')
    if [ "$name" = kob ]; then  # keys go to the input demo, which shows each one
        stop_subject
        start_once "$kob" --input-demo || true
    fi
    local win
    win=$(window_of "$name" || true)
    if [ -n "$win" ]; then
        xdotool windowfocus "$win" 2>/dev/null || true
        xdotool mousemove --window "$win" 5 5 2>/dev/null || true
        sleep 0.5
        KEY[$name]=$("$probe" keys "$key_rounds" $keys 2>>"$bench_tmp/probe.err" | awk '$2 != "none" { print $2 }' | median_p95)
    else
        KEY[$name]="-"
    fi
    stop_subject
}

bench_start_xvfb
as_user=()
if [ -n "${KOB_BENCH_USER:-}" ]; then
    bench_need setpriv xhost
    uid=$(id -u "$KOB_BENCH_USER") && gid=$(id -g "$KOB_BENCH_USER") || exit 1
    # setpriv execs the program in its own process: the probe still times and measures the program itself.
    as_user=(setpriv "--reuid=$uid" "--regid=$gid" --clear-groups --)
    chmod 755 "$bench_tmp"
    chown -R "$uid:$gid" "$bench_tmp/home" "$files" "$bench_tmp/listing" "$bench_tmp/listing-home"
    xhost "+si:localuser:$KOB_BENCH_USER" >/dev/null
fi
echo "== Kob's own frame costs (Google Benchmark, present on the private Xvfb) =="
"$build/bench/kob_bench" --benchmark_filter="${KOB_BENCH_FILTER:-.}"
echo

# mc on the viewer benchmark's directories (made by BM_ViewerMemory): its resident memory with one panel on
# a directory of N files, less that with both panels on an empty one, per entry; beside Kob's resident_B.
mc_rss_kb() {  # mc in a detached tmux on "$1" and an empty directory, once its resident set holds still
    local socket="kob-bench-mc-$$-$RANDOM" pid prev=-1 rss=0
    HOME="$bench_tmp/home" tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 "mc $1 $bench_tmp/empty"
    pid=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
    for _ in $(seq 120); do
        sleep 0.5
        rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
        [ "$rss" = "$prev" ] && break
        prev=$rss
    done
    tmux -L "$socket" kill-server 2>/dev/null || true
    echo "$rss"
}
if [[ " ${KOB_PEERS-mc xfe pcmanfm} " == *" mc "* ]] && command -v mc >/dev/null && command -v tmux >/dev/null; then
    mkdir -p "$bench_tmp/empty"
    empty_kb=$(mc_rss_kb "$bench_tmp/empty")
    echo "== mc's resident memory per listed entry (less its ${empty_kb} kB on an empty directory) =="
    for n in 100000 300000; do
        dir="${TMPDIR:-/tmp}/kob_viewer_bench_$n"
        [ -e "$dir/done" ] || { echo "mc/$n: $dir not made (run BM_ViewerMemory first)"; continue; }
        kb=$(mc_rss_kb "$dir")
        awk -v n="$n" -v kb="$kb" -v e="$empty_kb" 'BEGIN { printf "mc/%d  resident_B=%.0f  total_MB=%.1f\n", n, (kb - e) * 1024 / n, kb * 1024 / 1e6 }'
    done
    echo
fi

subjects=(kob)
KOBDAT="$bench_tmp/home" KOBCFG="$build" KOBDRIVES="A=$files" measure kob "a b" "$kob"
peers=" ${KOB_PEERS-mc xfe pcmanfm} "
if [[ $peers != *" mc "* ]]; then
    :
elif command -v mc >/dev/null && command -v tmux >/dev/null && command -v xterm >/dev/null; then
    subjects+=(mc)
    measure mc "Down Up" xterm -geometry 100x30 -e tmux -L "$TMUX_SOCKET" -f /dev/null new-session mc
else
    echo "mc, tmux or xterm not installed: mc skipped" >&2
fi
for peer in xfe pcmanfm; do
    if [[ $peers != *" $peer "* ]]; then
        continue
    elif command -v "$peer" >/dev/null; then
        subjects+=("$peer")
        measure "$peer" "Down Up" "$peer" "$files"
    else
        echo "$peer not installed: skipped" >&2
    fi
done

# The listing: start to the first drawing that shows the directory's list (see the head of the script).
declare -A LISTING
idle_now() {  # waits until the subject's processes use under 20 ms of CPU in half a second; false after 60 s
    local before after
    before=$(cpu_ns "$(subject_pids "$SUBJECT_PGID" "$1")")
    for _ in $(seq 120); do
        sleep 0.5
        after=$(cpu_ns "$(subject_pids "$SUBJECT_PGID" "$1")")
        [ $((after - before)) -lt 20000000 ] && return 0
        before=$after
    done
    return 1
}
measure_listing() {
    local name=$1 win WINDOW X Y WIDTH HEIGHT SCREEN region times="" round
    shift
    START_DIR=$listing START_TIMEOUT=60000 START_SAME=()
    rm -f "$bench_tmp/listing-home/kob.dat"
    win=""
    if start_once "$@" && idle_now "$name"; then
        sleep 0.5
        win=$(window_of "$name" || true)
    fi
    if [ -z "$win" ]; then
        echo "$0: $name did not list the directory" >&2
        stop_subject
        START_DIR=$files START_TIMEOUT=10000
        return
    fi
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # Only what shows the list: Kob's default desktop has the viewer in the left two thirds, the clock and
    # the memory window right of it; mc's panels down to their last line of names (23 of xterm's 30 lines,
    # inside a border of 2 pixels), without the free space and the hint below, nor tmux's clock.
    region="$X $Y $WIDTH $((2 + (HEIGHT - 4) / 30 * 23))"
    [ "$name" != kob ] || region="$X $Y $((WIDTH * 2 / 3)) $HEIGHT"
    # shellcheck disable=SC2086 # the region is four numbers
    "$probe" grab $region "$bench_tmp/$name.picture" 2>>"$bench_tmp/probe.err" || region=""
    stop_subject
    # shellcheck disable=SC2206
    [ -n "$region" ] && START_SAME=(--same $region "$bench_tmp/$name.picture")
    for round in $(seq "$listing_rounds"); do
        [ -n "$region" ] || break
        rm -f "$bench_tmp/listing-home/kob.dat"
        if start_once "$@"; then
            times="$times $START_MS"
        else
            # What the screen showed instead, kept past the run: 32-bit pixels, row by row.
            cp "$bench_tmp/$name.picture.seen" "$build/bench/listing-$name.seen" 2>/dev/null || true
            echo "$0: $name never showed its list (what it showed: $build/bench/listing-$name.seen)" >&2
        fi
        stop_subject
    done
    [ -z "$times" ] || LISTING[$name]=$(echo $times | tr ' ' '\n' | median "%.0f")
    START_DIR=$files START_TIMEOUT=10000 START_SAME=()
}
KOBDAT="$bench_tmp/listing-home" KOBCFG="$build" KOBDRIVES="A=$listing" measure_listing kob "$kob"
if [[ " ${subjects[*]} " == *" mc "* ]]; then
    measure_listing mc xterm -geometry 100x30 -e tmux -L "$TMUX_SOCKET" -f /dev/null new-session mc
fi

echo "== Kob and its peers under Xvfb (start: median of $start_rounds; idle over $idle_seconds s; key: median / p95 of $key_rounds) =="
printf '%-26s' "figure"; for s in "${subjects[@]}"; do printf '%-18s' "$s"; done; echo
for row in start startcpu memory idle key listing; do
    case $row in
        start) label="start to first frame" ;; startcpu) label="  its CPU (first process)" ;; memory) label="resident memory" ;;
        idle) label="idle CPU (one core)" ;; key) label="key to changed pixels" ;;
        listing) label="start to $listing_files listed" ;;
    esac
    printf '%-26s' "$label"
    for s in "${subjects[@]}"; do
        case $row in
            start) v=${START[$s]:--} ;; startcpu) v=${STARTCPU[$s]:--} ;; memory) v=${MEMORY[$s]:--} ;; idle) v=${IDLE[$s]:--} ;; key) v=${KEY[$s]:--} ;;
            listing) v=${LISTING[$s]:--}; [ "$v" = - ] || v="$v ms" ;;
        esac
        printf '%-18s' "$v"
    done
    echo
done
if [ "${LISTING[kob]:--}" != - ] && [ "${LISTING[mc]:--}" != - ]; then
    awk -v k="${LISTING[kob]}" -v m="${LISTING[mc]}" -v n="$listing_files" -v r="$listing_rounds" \
        'BEGIN { printf "listing of %d files (median of %d): Kob %.0f ms, mc %.0f ms, Kob / mc = %.2f\n", n, r, k, m, k / m }'
fi
