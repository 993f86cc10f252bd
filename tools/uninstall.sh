#!/bin/sh
# Removes what `cmake --install BUILD` puts under DESTDIR: the build is installed once more into a scratch
# directory, and every file found there is removed from the real place. Then the directories that the
# installation made (BUILD/install_dirs.txt notes them as it makes them) go too, deepest first and only
# when empty; a directory that was there before the installation stays, empty or not.
# Usage: tools/uninstall.sh BUILD [DESTDIR]
set -e
build=$(cd "$1" && pwd)
destdir=${2:-}
if [ -n "$destdir" ]; then
    # The record holds DESTDIR as an absolute path; a DESTDIR that is gone has nothing left to remove.
    [ -d "$destdir" ] || exit 0
    destdir=$(cd "$destdir" && pwd)
fi
record="$build/install_dirs.txt"
stage=$(cd "$(mktemp -d "${TMPDIR:-/tmp}/kob-uninstall.XXXXXX")" && pwd)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" >/dev/null
(cd "$stage" && find . ! -type d) | while IFS= read -r f; do
    target="$destdir/${f#./}"
    if [ -e "$target" ] || [ -L "$target" ]; then
        rm -f "$target" && echo "-- Removed: $target"
    fi
done
[ -f "$record" ] || exit 0
# The record's lines of this DESTDIR, deepest first; the scratch installation's lines are dropped.
D="$destdir" awk -F '\t' '$1 == ENVIRON["D"] { print $2 }' "$record" | sort -ru | while IFS= read -r d; do
    if [ -d "$destdir$d" ] && rmdir "$destdir$d" 2>/dev/null; then
        echo "-- Removed: $destdir$d/"
    fi
done
# What is still there stays noted: it holds something else now, and goes when that has gone.
tab=$(printf '\t')
{
    D="$destdir" S="$stage" awk -F '\t' '$1 != ENVIRON["D"] && $1 != ENVIRON["S"]' "$record"
    D="$destdir" awk -F '\t' '$1 == ENVIRON["D"] { print $2 }' "$record" | while IFS= read -r d; do
        [ -d "$destdir$d" ] && printf '%s%s%s\n' "$destdir" "$tab" "$d"
    done || true
} >"$stage/record.new"
mv "$stage/record.new" "$record"
