#!/bin/sh
# Makes the README's pictures: each docs/screenshots/NAME.script runs on the headless machine against a
# fresh desktop (no kob.dat, the shipped kob.cfg, drive A: on a scratch tree whose DOCS directory, where the
# shell starts, holds a few sample files), and every snapshot it takes (as ../shots/NAME, beside DOCS) is
# copied to docs/ (or OUT) as a PNG. Usage: tools/screenshots.sh [BUILD, default build] [OUT]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
out=$(mkdir -p "${2:-$here/docs}" && cd "${2:-$here/docs}" && pwd)
for script in "$here"/docs/screenshots/*.script; do
    work=$(mktemp -d "${TMPDIR:-/tmp}/kob-shots.XXXXXX")
    mkdir -p "$work/dat" "$work/home/docs/work" "$work/home/shots"
    printf 'Kob sample file\r\n' > "$work/home/docs/readme.txt"
    printf 'first steps\r\n' > "$work/home/docs/notes.txt"
    printf 'echo hello\r\n' > "$work/home/docs/hello.bat"
    printf 'MZ' > "$work/home/docs/tool.exe"
    touch -d '1994-04-01 09:30:00' "$work/home/docs/"* "$work/home/docs"
    status=0
    (cd "$work/home/docs" && env -u KOBIGD -u KOBHEAP HOME="$work/home" KOBDAT="$work/dat" KOBCFG="$here/assets" \
        KOBDRIVES="A=$work/home;B=/" "$build/kob" --headless "$script") || status=$?
    # The script ends before the shell (0) or the shell ends as asked (111 end, 99 change).
    case $status in 0|111|99) ;; *) echo "screenshots: $script ended with $status" >&2; rm -rf "$work"; exit 1 ;; esac
    for png in "$work"/home/shots/*.png; do
        [ -e "$png" ] || continue
        cp "$png" "$out/$(basename "$png")"
        echo "$out/$(basename "$png")"
    done
    rm -rf "$work"
done
