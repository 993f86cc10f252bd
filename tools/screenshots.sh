#!/bin/sh
# Makes the README's pictures: each docs/screenshots/NAME.script runs on the headless machine against a
# fresh desktop (no kob.dat, the shipped kob.cfg, drives on an empty scratch tree), and every snapshot it
# takes is copied to docs/ (or OUT) as a PNG. Usage: tools/screenshots.sh [BUILD, default build] [OUT]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=$(mkdir -p "${2:-$here/docs}" && cd "${2:-$here/docs}" && pwd)
for script in "$here"/docs/screenshots/*.script; do
    work=$(mktemp -d "${TMPDIR:-/tmp}/kob-shots.XXXXXX")
    mkdir -p "$work/dat" "$work/home" "$work/shots"
    status=0
    (cd "$work/shots" && env -u KOBIGD -u KOBHEAP HOME="$work/home" KOBDAT="$work/dat" KOBCFG="$here/assets" \
        KOBDRIVES="A=$work/home;B=/" "$build/kob" --headless "$script") || status=$?
    # The script ends before the shell (0) or the shell ends as asked (111 end, 99 change).
    case $status in 0|111|99) ;; *) echo "screenshots: $script ended with $status" >&2; rm -rf "$work"; exit 1 ;; esac
    for png in "$work"/shots/*.png; do
        [ -e "$png" ] || continue
        cp "$png" "$out/$(basename "$png")"
        echo "$out/$(basename "$png")"
    done
    rm -rf "$work"
done
