#!/usr/bin/env bash
# Removes what `make install` put under DESTDIR and PREFIX. The same install, staged in a scratch
# directory, names every file it puts in place; each of those is removed, and then the game's
# own directories once they are empty. Nothing else is touched.
# Usage: DESTDIR=... tools/uninstall.sh BUILD_DIR PREFIX
set -euo pipefail
build_dir=$1
prefix=$2
destdir=${DESTDIR:-}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build_dir" --prefix "$prefix" >/dev/null

cd "$stage"
removed=0
while IFS= read -r -d '' file; do
  target="$destdir/${file#./}"
  if [ -e "$target" ] || [ -L "$target" ]; then
    rm -f -- "$target"
    echo "-- Removed: $target"
    removed=$((removed + 1))
  fi
done < <(find . \( -type f -o -type l \) -print0)
while IFS= read -r -d '' dir; do
  rmdir --ignore-fail-on-non-empty -- "$destdir/${dir#./}" 2>/dev/null || true
done < <(find . -depth -type d \( -path '*/zorna-quiz' -o -path '*/zorna-quiz/*' \) -print0)
echo "-- Uninstalled $removed files from ${destdir}${prefix}"
