# cmake --install (and make install, make package): the programs, their man pages and the bash
# completion, in the usual places below the prefix.
include(GNUInstallDirs)
install(TARGETS tabrex chartle pagepull hivewand RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(tool tabrex chartle pagepull hivewand)
    install(FILES ${CMAKE_SOURCE_DIR}/man/${tool}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    # bash-completion loads a command's completion from the file named after it.
    install(FILES ${CMAKE_SOURCE_DIR}/completion/quartet.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quartet)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "Quartet developers <quartet@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "tabrex, chartle, pagepull and hivewand: small command-line tools for scripts")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
