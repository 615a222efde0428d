# Run by `cmake --install` after the game's files are in place: refreshes the icon and desktop
# caches of the prefix, where their tools are present, so the menu shows the game at once. A
# staged install (DESTDIR set, as for a package) leaves them to the package manager's triggers.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(datadir "${CMAKE_INSTALL_PREFIX}/${ZQ_INSTALLED_DATADIR}")
find_program(ZQ_ICON_CACHE_TOOL gtk-update-icon-cache)
if(ZQ_ICON_CACHE_TOOL AND IS_DIRECTORY "${datadir}/icons/hicolor")
  message(STATUS "Refreshing the icon cache of ${datadir}/icons/hicolor")
  execute_process(COMMAND "${ZQ_ICON_CACHE_TOOL}" -q -t -f "${datadir}/icons/hicolor")
endif()
find_program(ZQ_DESKTOP_DATABASE_TOOL update-desktop-database)
if(ZQ_DESKTOP_DATABASE_TOOL AND IS_DIRECTORY "${datadir}/applications")
  message(STATUS "Refreshing the desktop database of ${datadir}/applications")
  execute_process(COMMAND "${ZQ_DESKTOP_DATABASE_TOOL}" -q "${datadir}/applications")
endif()
