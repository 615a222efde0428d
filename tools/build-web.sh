#!/usr/bin/env bash
# Builds the game for the browser into build-web/site/ (what `make web` runs):
# the desktop build bakes the assets, tools/build-web-libs.sh provides the WebAssembly
# libraries (built once, then cached), and emscripten builds the game and the site.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build progress is diagnostics: stdout stays free for what runs after (make serve-web's URL).
exec 1>&2
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
preset="${PRESET:-default}"  # the desktop preset that bakes the assets
build_dir="${BUILD_DIR:-$(cmake -DPRESET="$preset" -P tools/preset-dir.cmake)}"
web_dir="$(cmake -DPRESET=web -P tools/preset-dir.cmake)"

# This emscripten's JavaScript breaks under Node 18+ while fetch() exists, and its optimised
# links need Debian's acorn.
export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

cmake --preset "$preset" >/dev/null
# The baked images, sounds and fonts, the checked question file, and the game that draws the
# start screen's picture for the page.
cmake --build --preset "$preset" --target zq_assets zq_questions zorna-quiz -j "$jobs"

prefix="$(JOBS="$jobs" bash tools/build-web-libs.sh)"

# The web preset (CMakePresets.json), configured again when the prefix, the assets or the game
# that draws the start screen's picture move, or when an earlier configure failed.
if [ ! -f "$web_dir/build.ninja" ] || ! grep -qx "ZQ_WEB_PREFIX:PATH=$prefix" "$web_dir/CMakeCache.txt" ||
  ! grep -qx "ZQ_WEB_ASSETS:PATH=$PWD/$build_dir/assets" "$web_dir/CMakeCache.txt" ||
  ! grep -qx "ZQ_WEB_GAME:FILEPATH=$PWD/$build_dir/zorna-quiz" "$web_dir/CMakeCache.txt"; then
  cmake --preset web -DZQ_WEB_PREFIX="$prefix" -DZQ_WEB_ASSETS="$PWD/$build_dir/assets" \
    -DZQ_WEB_GAME="$PWD/$build_dir/zorna-quiz" >/dev/null
fi
cmake --build --preset web -j "$jobs"
echo "build-web: the site is in $web_dir/site/ (make serve-web serves it)" >&2
