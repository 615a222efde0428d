# What a packaged game carries beside its binary and assets: the version flag, the manual page,
# the software centre's entry, the licences, the refreshed desktop caches, and `make deb`.
# Included by the top-level CMakeLists.txt once the game and its install rules exist.

target_compile_definitions(zorna-quiz PRIVATE ZQ_VERSION="${PROJECT_VERSION}")

# The software centre's entry. Its screenshots are the pictures the tour writes into docs/; the
# entry names them by URL, under wherever the project publishes them.
set(ZQ_HOMEPAGE_URL "https://orvandel.example/zorna-quiz/"
    CACHE STRING "The game's home page, named by the software centre's entry and the package")
set(ZQ_SCREENSHOT_URL "https://orvandel.example/zorna-quiz/screenshots"
    CACHE STRING "Where docs/*.png are published, for the software centre's screenshots")
set(ZQ_METAINFO ${CMAKE_BINARY_DIR}/zorna-quiz.metainfo.xml)
configure_file(${ZQ_METAINFO_SOURCE} ${ZQ_METAINFO} @ONLY)
install(FILES ${ZQ_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The copyright and licences of the game and the fonts it carries (which their licence asks).
install(FILES assets/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorna-quiz)

# The manual page comes from --help, so every flag it lists is the binary's own; the
# description, keys, files and exit statuses come from assets/zorna-quiz.h2m. Dated by the
# release, so the same sources make the same page.
find_program(ZQ_HELP2MAN help2man REQUIRED)
find_program(ZQ_GZIP gzip REQUIRED)
execute_process(COMMAND date -u -d "${ZQ_RELEASE_DATE}" +%s
                OUTPUT_VARIABLE ZQ_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(ZQ_MANUAL ${CMAKE_BINARY_DIR}/zorna-quiz.6)
add_custom_command(
  OUTPUT ${ZQ_MANUAL} ${ZQ_MANUAL}.gz
  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ZQ_RELEASE_EPOCH}
          ${ZQ_HELP2MAN} --section=6 --no-info "--name=trivia game about Zorna Velthaven"
          --include=${CMAKE_CURRENT_SOURCE_DIR}/assets/zorna-quiz.h2m
          --output=${ZQ_MANUAL} $<TARGET_FILE:zorna-quiz>
  COMMAND ${ZQ_GZIP} -9 -n -f -k ${ZQ_MANUAL}
  DEPENDS zorna-quiz ${CMAKE_CURRENT_SOURCE_DIR}/assets/zorna-quiz.h2m
  COMMENT "Writing the manual page zorna-quiz.6"
  VERBATIM)
add_custom_target(zq_manual ALL DEPENDS ${ZQ_MANUAL}.gz)
install(FILES ${ZQ_MANUAL}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# An install straight onto a system (no DESTDIR) refreshes the icon and desktop caches where
# their tools are present, so the menu shows the game at once. A staged install leaves them to
# its package manager, whose triggers refresh them when the package lands.
install(CODE "set(ZQ_INSTALLED_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT tools/refresh-caches.cmake)

# `make deb`: a Debian package of a build tree (CPack's DEB generator). The package puts the
# binary in /usr/games, as Debian's games do; tools/deb-layout.cmake moves it there and adds the
# Debian changelog. Its dependencies come from the binary's libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorna-quiz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvandel)
set(CPACK_PACKAGE_CONTACT "Orvandel Games <games@orvandel.example>"
    CACHE STRING "The package's maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "trivia game about Zorna Velthaven")
set(CPACK_PACKAGE_DESCRIPTION
    "Fifty questions about the life and work of Zorna Velthaven, always in the
same order, each with four answers of which one is right. Three kinds of
lifeline help along the way (Skip, Remove and Hint), and their counts are
kept between games. Every passed question is cheered, and a final score
gives a verdict. It plays with the mouse, a touch screen or the keyboard.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZQ_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The install runs under DESTDIR, so it leaves the caches to the package's triggers.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/tools/deb-layout.cmake)
# The layout script reads these from the package's configuration.
set(CPACK_ZQ_RELEASE_DATE ${ZQ_RELEASE_DATE})
set(CPACK_ZQ_BINDIR ${CMAKE_INSTALL_BINDIR})
# The package is made from what the build made: cpack builds nothing first (`make deb` builds
# the game, its assets and its manual page), so it can package a tree the tests run from.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
