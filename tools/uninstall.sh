#!/bin/sh
# Removes what `cmake --install BUILD` puts under DESTDIR: the build is installed once more into a scratch
# directory, and every file found there is removed from the real place, then kob's own directories.
# Usage: tools/uninstall.sh BUILD [DESTDIR]
set -e
build=$1
destdir=${2:-}
stage=$(mktemp -d "${TMPDIR:-/tmp}/kob-uninstall.XXXXXX")
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" >/dev/null
cd "$stage"
find . ! -type d | while IFS= read -r f; do
    target="$destdir/${f#./}"
    if [ -e "$target" ] || [ -L "$target" ]; then
        rm -f "$target" && echo "-- Removed: $target"
    fi
done
# Only the directories that are kob's alone (…/share/kob, …/libexec/kob), and only when empty; shared
# ones such as share/applications stay.
find . -depth -type d -name kob | while IFS= read -r d; do
    rmdir "$destdir/${d#./}" 2>/dev/null && echo "-- Removed: $destdir/${d#./}/" || true
done
