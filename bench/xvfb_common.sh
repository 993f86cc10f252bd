# Shared by the front-end benchmark scripts: a private Xvfb. Sourced, not run. Sets XVFB_PID and DISPLAY;
# cleans up on exit.

bench_tmp=$(mktemp -d)
XVFB_PID=""

bench_cleanup() {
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
