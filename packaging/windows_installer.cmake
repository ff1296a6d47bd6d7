# The Windows installer, made by CPack with NSIS (scripts/build-windows.sh): the programs with the
# label font beside them, the samples and the command line's manual as HTML, Start-menu entries
# for the window and the manual, .rdc files opening in the window, and an uninstaller that takes
# all of it away again, installed per machine under Program Files\Kartiva.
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
if(TARGET kartiva_win32)
    # The window in the Start menu (bin\kartiva.exe).
    set(CPACK_PACKAGE_EXECUTABLES kartiva Kartiva)
    # .rdc files open in the window: the file type Kartiva.rdc, with the window's icon, whose open
    # command passes the file quoted, as Explorer does ($\" is NSIS's quote). The uninstaller
    # removes the file type, and the .rdc entry only while it still names it.
    set(classes "Software\\Classes")
    set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr HKLM '${classes}\\.rdc' '' 'Kartiva.rdc'
  WriteRegStr HKLM '${classes}\\Kartiva.rdc' '' 'IDRISI raster'
  WriteRegStr HKLM '${classes}\\Kartiva.rdc\\DefaultIcon' '' '$INSTDIR\\bin\\kartiva.exe,0'
  WriteRegStr HKLM '${classes}\\Kartiva.rdc\\shell\\open\\command' '' '$\\\"$INSTDIR\\bin\\kartiva.exe$\\\" $\\\"%1$\\\"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
    set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "
  DeleteRegKey HKLM '${classes}\\Kartiva.rdc'
  ReadRegStr $0 HKLM '${classes}\\.rdc' ''
  StrCmp $0 'Kartiva.rdc' 0 +2
  DeleteRegKey HKLM '${classes}\\.rdc'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'")
endif()
# The texts above reach NSIS as they are written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_NSIS_CONTACT "kartiva@example.org")
set(CPACK_STRIP_FILES ON)
include(CPack)
