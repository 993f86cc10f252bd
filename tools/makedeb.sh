#!/bin/sh
# Builds the Debian package from a copy of the tracked and new files of the tree, in BUILD (so
# dpkg-buildpackage writes nothing beside the source tree), then runs lintian on it.
# Usage: tools/makedeb.sh [BUILD, default build-deb]
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-build-deb}" && cd "${1:-build-deb}" && pwd)
version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
src="$build/kob-$version"
rm -rf "$src" "$build"/kob_*
mkdir -p "$src"
(cd "$here" && git ls-files -co --exclude-standard -z | xargs -0 tar -cf - --) | tar -xf - -C "$src"
(cd "$src" && dpkg-buildpackage -us -uc -b -j"${JOBS:-8}")
echo "== lintian"
lintian --fail-on error --info "$build"/kob_"$version"_*.changes
ls -l "$build"/kob_"$version"_*.deb
