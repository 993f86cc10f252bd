# Shared by the front-end benchmark scripts: a private Xvfb and the input demo on it.
# Sourced, not run. Sets XVFB_PID, DEMO_PID, DISPLAY, WINDOW; cleans up on exit.

bench_tmp=$(mktemp -d)
XVFB_PID=""
DEMO_PID=""

bench_cleanup() {
    [ -n "$DEMO_PID" ] && kill "$DEMO_PID" 2>/dev/null && wait "$DEMO_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$bench_tmp"
}
trap bench_cleanup EXIT

bench_need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$0: $tool is missing (make test-deps installs it)" >&2; exit 1; }
    done
}

# Starts Xvfb on a display it picks itself and waits (up to 30 s) until it listens.
bench_start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$bench_tmp/display" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 300); do
        if grep -q . "$bench_tmp/display" 2>/dev/null; then
            export DISPLAY=":$(head -n1 "$bench_tmp/display")"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "$0: Xvfb did not come up" >&2
    exit 1
}

# Starts `kob --input-demo` (extra environment in $@) and waits for its window.
bench_start_demo() {
    local kob=$1
    shift
    env "$@" "$kob" --input-demo >"$bench_tmp/demo.out" 2>"$bench_tmp/demo.err" &
    DEMO_PID=$!
    bench_wait_window demo "$bench_tmp/demo.err"
}

# Waits (up to 30 s) for the program's window; WHAT names it in the message, ERR is its stderr file.
bench_wait_window() {
    WINDOW=$(timeout 30 xdotool search --sync --onlyvisible --name '^Kob$' | head -n1) || true
    if [ -z "$WINDOW" ]; then
        echo "$0: the $1 window did not appear; its stderr:" >&2
        cat "$2" >&2
        exit 1
    fi
}

# Starts the shell itself (desktop file and drive A: in the scratch directory) and waits for its window.
bench_start_shell() {
    local kob=$1
    KOBDAT="$bench_tmp" KOBCFG="$(dirname "$kob")" KOBDRIVES="A=$bench_tmp" "$kob" >"$bench_tmp/shell.out" 2>"$bench_tmp/shell.err" &
    DEMO_PID=$!
    bench_wait_window shell "$bench_tmp/shell.err"
}
