# SDL2, SDL2_image, SDL2_ttf, SDL2_mixer and FreeType built for WebAssembly by
# tools/build-web-libs.sh, and the header-only JSON library from the host's Debian package.
set(ZQ_WEB_PREFIX "" CACHE PATH "Prefix of the WebAssembly libraries (tools/build-web-libs.sh)")
if(NOT EXISTS "${ZQ_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "ZQ_WEB_PREFIX (${ZQ_WEB_PREFIX}) holds no WebAssembly SDL2; "
                      "build it with tools/build-web-libs.sh (make web does)")
endif()

# emscripten remaps -lSDL2_mixer and friends to its downloadable ports, so every library is
# linked by its path.
add_library(zq_web_sdl INTERFACE)
target_include_directories(zq_web_sdl SYSTEM INTERFACE
  "${ZQ_WEB_PREFIX}/include/SDL2" "${ZQ_WEB_PREFIX}/include")
target_link_libraries(zq_web_sdl INTERFACE
  "${ZQ_WEB_PREFIX}/lib/libSDL2_mixer.a"
  "${ZQ_WEB_PREFIX}/lib/libSDL2_ttf.a"
  "${ZQ_WEB_PREFIX}/lib/libSDL2_image.a"
  "${ZQ_WEB_PREFIX}/lib/libfreetype.a"
  "${ZQ_WEB_PREFIX}/lib/libSDL2.a")

# nlohmann/json is headers only; the wasm build sees just that directory of the host's copy.
find_path(ZQ_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(ZQ_JSON_VIEW "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${ZQ_JSON_VIEW}")
file(CREATE_LINK "${ZQ_JSON_INCLUDE}/nlohmann" "${ZQ_JSON_VIEW}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${ZQ_JSON_VIEW}")

# The page's exceptions are JavaScript ones: every call that may unwind through a function
# with something to clean up goes out to a JavaScript trampoline and back. Only the question
# file's reader catches (what its JSON library may throw), so only its files are compiled with
# exceptions; the rest of the game is compiled without, which keeps the trampolines out of it.
add_compile_options(-fno-exceptions)
set_source_files_properties(state/question_bank.cpp state/bank_rules.cpp platform/durable_file.cpp
  PROPERTIES COMPILE_OPTIONS -fexceptions)
add_link_options(-fexceptions)

# The code file is the largest download: the game's own code is optimised for size across
# all its files, and the link optimises the whole file for size again (binaryen's wasm-opt).
# The link says -Os, not -Oz: at -Oz emscripten links a C library whose memcpy and memset copy
# one byte at a time, and the start alone clears and copies tens of megabytes of pixels.
set(CMAKE_C_FLAGS_RELEASE "-Oz -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG")
add_compile_options(-flto)
add_link_options(-Os -flto)
