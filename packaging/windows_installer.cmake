# The Windows installer, made by CPack with NSIS (scripts/build-windows.sh): the programs with the
# label font beside them, the samples and the command line's manual as HTML, a Start-menu entry
# for the manual and an uninstaller, installed per machine under Program Files\Kartiva.
set(manual_html ${CMAKE_CURRENT_BINARY_DIR}/kartiva-cli.html)
add_custom_command(OUTPUT ${manual_html}
    COMMAND groff -man -Thtml -P-l ${PROJECT_BINARY_DIR}/man/kartiva-cli.1 > ${manual_html}
    DEPENDS ${PROJECT_BINARY_DIR}/man/kartiva-cli.1
    COMMENT "Writing the command line's manual as HTML")
add_custom_target(kartiva_manual_html ALL DEPENDS ${manual_html})

install(FILES ${manual_html} DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/README.md copyright DESTINATION doc)
install(FILES ${PROJECT_SOURCE_DIR}/samples/valle.rdc ${PROJECT_SOURCE_DIR}/samples/valle.rst
              ${PROJECT_SOURCE_DIR}/samples/estaciones.txt
        DESTINATION samples)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Kartiva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kartiva developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "paints IDRISI rasters and overlays point markers")
set(CPACK_PACKAGE_FILE_NAME Kartiva-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kartiva)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kartiva)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/copyright)
set(CPACK_NSIS_PACKAGE_NAME Kartiva)
set(CPACK_NSIS_DISPLAY_NAME "Kartiva ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer (NSIS's amd64-unicode stubs), like the programs it installs; it runs where
# they run, with the 64-bit view of the registry.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MENU_LINKS "doc/kartiva-cli.html" "Kartiva command line manual")
set(CPACK_NSIS_CONTACT "kartiva@example.org")
set(CPACK_STRIP_FILES ON)
include(CPack)
