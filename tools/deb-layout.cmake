# Run by CPack between the install into the package's tree and the package itself: Debian's
# layout for a game. The binary goes to /usr/games (the data stays in /usr/share, where the
# desktop finds its entry, icons and metainfo), and the package carries a Debian changelog.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT EXISTS "${root}/${CPACK_ZQ_BINDIR}/zorna-quiz")
  message(FATAL_ERROR "deb-layout: ${root}/${CPACK_ZQ_BINDIR}/zorna-quiz is not there")
endif()
file(MAKE_DIRECTORY "${root}/games")
file(RENAME "${root}/${CPACK_ZQ_BINDIR}/zorna-quiz" "${root}/games/zorna-quiz")
file(GLOB left "${root}/${CPACK_ZQ_BINDIR}/*")
if(NOT left)
  file(REMOVE_RECURSE "${root}/${CPACK_ZQ_BINDIR}")
endif()

execute_process(COMMAND date -u -R -d "${CPACK_ZQ_RELEASE_DATE}"
                OUTPUT_VARIABLE released OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(WRITE "${doc}/changelog"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}; its notes are in\n"
  "    /usr/share/metainfo/zorna-quiz.metainfo.xml.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${released}\n")
execute_process(COMMAND gzip -9 -n -f "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
