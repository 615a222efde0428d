#!/usr/bin/env bash
# Removes what `make install` put under DESTDIR and PREFIX. The same install, staged in a scratch
# directory, names every file and directory it puts in place; each of those files is removed,
# the icon and desktop caches are brought up to date, and then every one of those directories
# left empty, except the prefix's shared places (bin, share/applications, ...). Nothing else is
# touched.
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

# An install straight onto a system refreshed the icon and desktop caches (tools/refresh-caches.cmake):
# they are refreshed again without the game, or removed where the game was all they listed.
refresh_cache() {
  local dir=$1 cache=$2
  shift 2
  [ -d "$dir" ] || return 0
  if [ -z "$(find "$dir" -mindepth 1 ! -type d ! -name "$cache" -print -quit)" ]; then
    rm -f -- "$dir/$cache"
  elif command -v "$1" >/dev/null 2>&1; then
    "$@" "$dir" || true
  fi
}
if [ -z "$destdir" ]; then
  refresh_cache "$prefix/share/icons/hicolor" icon-theme.cache gtk-update-icon-cache -q -t -f
  refresh_cache "$prefix/share/applications" mimeinfo.cache update-desktop-database -q
fi

# Directories the install used and left empty go too, deepest first, except the prefix's shared
# places, which other software expects to find even when empty.
staged_prefix="./${prefix#/}"
shared=(bin games share share/applications share/icons share/metainfo share/man share/man/man6
  share/doc)
while IFS= read -r -d '' dir; do
  for place in "${shared[@]}"; do [ "${dir#"$staged_prefix"/}" = "$place" ] && continue 2; done
  rmdir --ignore-fail-on-non-empty -- "$destdir/${dir#./}" 2>/dev/null || true
done < <(find "$staged_prefix" -mindepth 1 -depth -type d -print0)
echo "-- Uninstalled $removed files from ${destdir}${prefix}"
