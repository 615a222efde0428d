# The page build: build-web/zorna.js and zorna.wasm, and the static site in build-web/site/.
set(ZQ_WEB_ASSETS "" CACHE PATH "Baked assets of the desktop build (build/assets)")
if(NOT EXISTS "${ZQ_WEB_ASSETS}/questions.json")
  message(FATAL_ERROR "ZQ_WEB_ASSETS (${ZQ_WEB_ASSETS}) holds no baked assets; "
                      "bake them with the desktop build's zq_assets target (make web does)")
endif()
find_program(ZQ_NODE node REQUIRED)
find_program(ZQ_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ZQ_PYTHON python3 REQUIRED)

# The page host and the host core, over the SDL drawing parts the desktop links too
# (CMakeLists.txt).
add_executable(zorna app/web_main.cpp ${ZQ_HOST_CORE_SOURCES} ${ZQ_WEB_HOST_SOURCES})
target_link_libraries(zorna PRIVATE zq_sdl_parts)
target_link_options(zorna PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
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
          --packager "${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py"
          --python "${ZQ_PYTHON}"
          --rsvg "${ZQ_RSVG_CONVERT}"
  DEPENDS zorna ${ZQ_PAGE_FILES} ${ZQ_BAKED_FILES} "${CMAKE_SOURCE_DIR}/assets/svg/zorna.svg"
  COMMENT "Assembling the site in ${ZQ_SITE_DIR}"
  VERBATIM)
add_custom_target(zq_site ALL DEPENDS "${ZQ_SITE_DIR}/sw.js")
