# Install layout: the programs in bin, their man pages, and the README,
# licence and examples as documentation (share/doc/kveldor).
include(GNUInstallDirs)

set(KVELDOR_PROGRAMS kveldor kveldor-fbb kveldor-bpq kveldor-wp kveldor-callbook kveldor-init)
foreach(program ${KVELDOR_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(KVELDOR_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/kveldor)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/ARCHITECTURE.md
        DESTINATION ${KVELDOR_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/bbs ${CMAKE_SOURCE_DIR}/examples/callbook
                  ${CMAKE_SOURCE_DIR}/examples/fbb ${CMAKE_SOURCE_DIR}/examples/bpq
                  ${CMAKE_SOURCE_DIR}/examples/upkeep
        DESTINATION ${KVELDOR_DOCDIR}/examples)

