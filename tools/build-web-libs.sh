#!/usr/bin/env bash
# Builds SDL2, SDL2_image, SDL2_ttf (with FreeType) and SDL2_mixer for WebAssembly
# from Debian's own source packages, into a prefix cached outside the checkout.
#
#   tools/build-web-libs.sh            build if needed; print the prefix on stdout
#   tools/build-web-libs.sh --prefix   print the prefix the current sources would use
#
# emscripten's own "ports" fetch their sources from the internet, which these machines cannot
# reach, so the libraries come from `apt-get source`. The prefix is
#   ${ZQ_WEB_CACHE:-~/.cache/zorna-web}/<key>
# where the key covers the source package versions and this script, so only the first build
# (or a Debian update, or an edit here) pays for it. SDL2_image decodes PNG and JPEG with its
# bundled stb decoder, which drops libpng and libjpeg from the build and the page. Everything
# the game never calls stays out of the page's code: SDL's joystick, haptic, sensor, power,
# locale, misc and shared-object parts, the C library's character set tables (SDL's own
# conversions cover the UTF and Latin-1 ones the game meets), its software renderer (the page
# draws with WebGL only), YUV textures and run-length-encoded surfaces, SDL_image's formats but
# PNG and JPEG, SDL_mixer's formats but MP3, FreeType's modules but the TrueType faces, their
# hinters and the anti-aliased rasteriser, and its gzip support (the faces are plain files),
# which drops zlib. The libraries are optimised for size (-Oz), but for the image decoder,
# whose speed the first frame waits on.
set -euo pipefail

cache_root="${ZQ_WEB_CACHE:-$HOME/.cache/zorna-web}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Source package => a binary package built from it, whose version names the source version.
sources=(libsdl2:libsdl2-dev libsdl2-image:libsdl2-image-dev libsdl2-ttf:libsdl2-ttf-dev
         libsdl2-mixer:libsdl2-mixer-dev freetype:libfreetype-dev)

log() { echo "build-web-libs: $*" >&2; }

source_versions() {
  local entry src bin version
  for entry in "${sources[@]}"; do
    src="${entry%%:*}" bin="${entry#*:}"
    version="$(apt-cache show --no-all-versions "$bin" 2>/dev/null | sed -n 's/^Version: //p' | head -n1)"
    if [ -z "$version" ]; then
      log "apt knows no version of $bin (run apt-get update)"
      exit 1
    fi
    echo "$src=$version"
  done
}

versions="$(source_versions)"
key="$( { echo "$versions"; cat "$0"; } | sha256sum | cut -c1-16)"
prefix="$cache_root/$key"

if [ "${1:-}" = "--prefix" ]; then
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

for tool in emcmake emmake cmake; do
  command -v "$tool" >/dev/null || { log "$tool is missing (tools/install-deps.sh web)"; exit 1; }
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# This emscripten's generated JavaScript breaks under Node 18+ when fetch() exists; CMake runs
# try_run results through node, so every node started below goes without it.
export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

work="$cache_root/work-$key"
# The sources depend on the versions only, so an edit here does not download them again.
src_dir="$cache_root/src-$(echo "$versions" | sha256sum | cut -c1-16)"
rm -rf "$prefix" "$work"/build-*
mkdir -p "$work" "$src_dir" "$prefix"

# The deb-src entry lives in its own file for as long as the download takes.
fetch_sources() {
  local list=/etc/apt/sources.list.d/zorna-web-src.sources
  local suites
  suites="$(sed -n 's/^Suites: //p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)"
  [ -n "$suites" ] || suites="bookworm bookworm-updates"
  # The main archive only: the security mirror lists sources it does not always carry.
  $sudo tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suites
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  local status=0
  {
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 &&
      (cd "$src_dir" && local_apt_source)
  } || status=$?
  $sudo rm -f "$list"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 || true
  return $status
}

local_apt_source() {
  local line
  while IFS= read -r line; do
    # The newest source of that name in the archive; it unpacks with dpkg-source.
    apt-get source -qq --only-source "${line%%=*}" >&2
  done <<<"$versions"
}

# A failed build keeps the downloaded sources for the next attempt.
if [ ! -f "$src_dir/.fetched" ]; then
  log "fetching Debian sources: ${versions//$'\n'/ }"
  rm -rf "$src_dir" && mkdir -p "$src_dir"
  fetch_sources
  touch "$src_dir/.fetched"
fi

srcdir_of() { find "$src_dir" -maxdepth 1 -mindepth 1 -type d -name "$1-[0-9]*" | head -n1; }

# Common CMake options: a static release build found only under the prefix.
cmake_build() {
  local name="$1" dir="$2"
  shift 2
  log "building $name"
  emcmake cmake -S "$dir" -B "$work/build-$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="${ZQ_LIB_CFLAGS:--Oz}" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$work/$name-configure.log" 2>&1 || { tail -n 40 "$work/$name-configure.log" >&2; return 1; }
  cmake --build "$work/build-$name" -j "$jobs" >"$work/$name-build.log" 2>&1 ||
    { tail -n 40 "$work/$name-build.log" >&2; return 1; }
  cmake --install "$work/build-$name" >"$work/$name-install.log" 2>&1 ||
    { tail -n 40 "$work/$name-install.log" >&2; return 1; }
}

start=$SECONDS

# FreeType's module list is its ftmodule.h; the copy built here lists only what the game's
# faces need: TrueType outlines (the site rewrites a face with PostScript ones, see
# tools/cff_to_truetype.py), drawn smooth, hinted by their own instructions or the auto-hinter.
cp -a "$(srcdir_of freetype)" "$work/freetype-src"
cat >"$work/freetype-src/include/freetype/config/ftmodule.h" <<'EOF'
FT_USE_MODULE( FT_Module_Class, autofit_module_class )
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
EOF
# The faces are plain TrueType files, Latin, without bitmaps, colour layers, SVG glyphs or
# variations, so the options that read anything else are turned off (FT_CONFIG_OPTION_USE_ZLIB
# would otherwise build FreeType's own copy of zlib for gzip-packed and WOFF faces).
for option in FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_MAC_FONTS \
  FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG \
  TT_CONFIG_OPTION_EMBEDDED_BITMAPS TT_CONFIG_OPTION_COLOR_LAYERS TT_CONFIG_OPTION_GX_VAR_SUPPORT \
  TT_CONFIG_OPTION_BDF AF_CONFIG_OPTION_CJK AF_CONFIG_OPTION_INDIC; do
  options="$work/freetype-src/include/freetype/config/ftoption.h"
  grep -q "^#define $option\b" "$options" || { log "FreeType's ftoption.h no longer defines $option"; exit 1; }
  sed -i "s|^#define $option\b.*|/* #undef $option */|" "$options"
done
cmake_build freetype "$work/freetype-src" \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# SDL's optional video parts are switched by macros its sources default to on.
# The generated blitters stay: a layer blended at part strength takes one of them, and SDL's
# generic blit in their place is several times slower.
ZQ_LIB_CFLAGS="-Oz -DSDL_VIDEO_RENDER_SW=0 -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_0=0 \
-DSDL_HAVE_BLIT_N_RGB565=0" cmake_build sdl2 "$(srcdir_of libsdl2)" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
  -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_LOADSO=OFF -DSDL_SYSTEM_ICONV=OFF

sdl_dir="$prefix/lib/cmake/SDL2"

ZQ_LIB_CFLAGS="-O2" cmake_build sdl2-image "$(srcdir_of libsdl2-image)" -DSDL2_DIR="$sdl_dir" \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_DEPS_SHARED=OFF \
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
  -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF \
  -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF \
  -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF

cmake_build sdl2-ttf "$(srcdir_of libsdl2-ttf)" -DSDL2_DIR="$sdl_dir" \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
  -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"

cmake_build sdl2-mixer "$(srcdir_of libsdl2-mixer)" -DSDL2_DIR="$sdl_dir" \
  -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
  -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_WAVE=OFF

(cd "$src_dir" && ls -1 ./*.dsc) >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work" "$src_dir"
log "done in $((SECONDS - start)) s: $prefix"
echo "$prefix"
