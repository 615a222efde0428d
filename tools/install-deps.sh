#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, test and bake its assets; with `web`,
# also what the browser build and its tests need (emscripten, Chromium, Node and npm).
# Idempotent: asks apt only for what is missing, and uses sudo only when not root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libx11-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libjpeg-dev libpng-dev
  librsvg2-bin pngquant lame
  fonts-comic-neue fonts-cabinsketch fonts-liberation2 fonts-lobstertwo fonts-dejavu-core
  xvfb xauth time xdotool x11-utils imagemagick jwm
  # Mesa's GL on the CPU, which the renderer's GL tests draw with, in SDL's offscreen video driver.
  libegl-mesa0 libgl1-mesa-dri
  clang-format clang-tidy shellcheck
  clang libclang-rt-14-dev
  help2man dpkg-dev lintian appstream desktop-file-utils gtk-update-icon-cache
)

if [ "${1:-}" = "web" ]; then
  # node-acorn: emscripten's optimised links need it. dpkg-dev unpacks the library sources.
  # binaryen: wasm-opt, which the optimised link runs; fonttools: pyftsubset, which cuts the
  # page's fonts; libjpeg-turbo-progs: jpegtran, which stores the page's photos leaner;
  # terser: shortens the names in the code's JavaScript.
  packages+=(emscripten node-acorn nodejs chromium ninja-build python3 dpkg-dev
    binaryen fonttools libjpeg-turbo-progs terser)
  # npm only when no npm is on PATH (a Node from elsewhere may bring its own).
  if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=600 "$@"; }
if ! apt_get install -y --no-install-recommends "${missing[@]}" >&2; then
  apt_get update >&2
  apt_get install -y --no-install-recommends "${missing[@]}" >&2
fi
