# The page build: build-web/zorna.js and zorna.wasm, and the static site in build-web/site/.
set(ZQ_WEB_ASSETS "" CACHE PATH "Baked assets of the desktop build (build/assets)")
if(NOT EXISTS "${ZQ_WEB_ASSETS}/questions.json")
  message(FATAL_ERROR "ZQ_WEB_ASSETS (${ZQ_WEB_ASSETS}) holds no baked assets; "
                      "bake them with the desktop build's zq_assets target (make web does)")
endif()
# The desktop game draws the start screen's picture that the page shows before the code.
set(ZQ_WEB_GAME "" CACHE FILEPATH "The desktop build's zorna-quiz")
if(NOT EXISTS "${ZQ_WEB_GAME}")
  message(FATAL_ERROR "ZQ_WEB_GAME (${ZQ_WEB_GAME}) is no desktop game; build the desktop "
                      "build's zorna-quiz target (make web does)")
endif()
find_program(ZQ_NODE node REQUIRED)
find_program(ZQ_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZQ_PYFTSUBSET pyftsubset REQUIRED)
find_program(ZQ_JPEGTRAN jpegtran REQUIRED)
find_program(ZQ_CONVERT convert REQUIRED)
find_program(ZQ_PNGQUANT pngquant REQUIRED)
find_program(ZQ_TERSER terser REQUIRED)

# The page host and the host core, over the SDL drawing parts the desktop links too
# (CMakeLists.txt).
add_executable(zorna app/web_main.cpp ${ZQ_HOST_CORE_SOURCES} ${ZQ_WEB_HOST_SOURCES})
target_link_libraries(zorna PRIVATE zq_sdl_parts)
target_link_options(zorna PRIVATE
  -sENVIRONMENT=web
  # wasm-opt repeats its size passes until they gain nothing more.
  -sBINARYEN_EXTRA_PASSES=--converge
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  # WebGL extensions are turned on one by one, each a call into the GPU process: all of them
  # took about 0.1 s of the page's main thread on a phone's CPU. SDL's renderer uses none but
  # EXT_blend_minmax, which the page turns on with the context (boot.js).
  -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0
  -lidbfs.js
  "--js-library=${CMAKE_SOURCE_DIR}/platform/web/library.js"
  "--js-library=${CMAKE_SOURCE_DIR}/platform/web/mirror.js"
  -sEXPORTED_RUNTIME_METHODS=FS,ccall)
set_property(TARGET zorna APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/platform/web/library.js"
  "${CMAKE_SOURCE_DIR}/platform/web/mirror.js")
# A .js output: the page is the project's own (platform/web/index.html).
set_target_properties(zorna PROPERTIES SUFFIX ".js")

set(ZQ_SITE_DIR "${CMAKE_BINARY_DIR}/site")
file(GLOB ZQ_PAGE_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/platform/web/*")
file(GLOB_RECURSE ZQ_BAKED_FILES CONFIGURE_DEPENDS "${ZQ_WEB_ASSETS}/*")
add_custom_command(
  OUTPUT "${ZQ_SITE_DIR}/sw.js"
  COMMAND "${ZQ_NODE}" "${CMAKE_SOURCE_DIR}/platform/web/assemble-site.mjs"
          --assets "${ZQ_WEB_ASSETS}"
          --svg "${CMAKE_SOURCE_DIR}/assets/svg"
          --page "${CMAKE_SOURCE_DIR}/platform/web"
          --code "${CMAKE_BINARY_DIR}"
          --out "${ZQ_SITE_DIR}"
          --src "${CMAKE_SOURCE_DIR}"
          --game "${ZQ_WEB_GAME}"
          --rsvg "${ZQ_RSVG_CONVERT}"
          --pyftsubset "${ZQ_PYFTSUBSET}"
          --jpegtran "${ZQ_JPEGTRAN}"
          --convert "${ZQ_CONVERT}"
          --pngquant "${ZQ_PNGQUANT}"
          --terser "${ZQ_TERSER}"
  DEPENDS zorna ${ZQ_PAGE_FILES} ${ZQ_BAKED_FILES} "${CMAKE_SOURCE_DIR}/assets/svg/zorna.svg"
          "${ZQ_WEB_GAME}"
  COMMENT "Assembling the site in ${ZQ_SITE_DIR}"
  VERBATIM)
add_custom_target(zq_site ALL DEPENDS "${ZQ_SITE_DIR}/sw.js")
