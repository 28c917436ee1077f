# Installation and the Debian package (cpack, or the `package` target).
#
# The installed tikos must keep the Ed25519 signature the build appended to it: nothing here may
# strip it or rewrite it (no install-time RPATH change, no stripping, no debug-info split), or the
# program would no longer verify as its own build.
include(GNUInstallDirs)

install(TARGETS tikos tikos-aktualizace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The build links no private library, so there is no build RPATH to rewrite; keep it that way
# should one appear, since a rewrite would change the signed bytes.
set_target_properties(tikos PROPERTIES BUILD_WITH_INSTALL_RPATH ON)

file(GLOB _tikos_icon_sizes RELATIVE ${PROJECT_SOURCE_DIR}/resources/icons/MAINICON
     ${PROJECT_SOURCE_DIR}/resources/icons/MAINICON/*.png)
# One picture per size: the theme's own sizes serve scaled desktops; the finer drawings
# ("16@2x.png") are for the program's windows.
list(FILTER _tikos_icon_sizes INCLUDE REGEX "^[0-9]+\\.png$")
foreach(_png IN LISTS _tikos_icon_sizes)
  get_filename_component(_size ${_png} NAME_WE)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/MAINICON/${_png}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME tikos.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/tikos.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The wake helper, started by the system bus as root, and what lets the bus and polkit know it.
install(TARGETS tikos-probuzeni RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tikos)
install(FILES ${PROJECT_BINARY_DIR}/packaging/system-services/cz.tikos.Wake.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/system-services)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cz.tikos.Wake.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/system.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cz.tikos.wake.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tikos.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Tikoš starts with every graphical session (an alarm clock that is not running does not ring);
# the desktop's start-up settings switch it off per user. The same file name as the menu entry, so
# that desktops see one program. Under /etc, so a configuration file of the package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tikos-autostart.desktop
        DESTINATION /etc/xdg/autostart RENAME tikos.desktop)

# The maintainer scripts: the uninstall entry in the machine-wide key tree.
function(_tikos_reg_text_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  # The scripts hold the text in single quotes.
  string(REPLACE "'" "'\\''" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
_tikos_reg_text_escape(TIKOS_PKG_DISPLAY_NAME "Tikoš")
_tikos_reg_text_escape(TIKOS_PKG_PUBLISHER "${TIKOS_AUTHOR_NAME}")
# Only a folder of the program's own is made root's (0755) and removed with the package.
get_filename_component(_tikos_reg_dir "${TIKOS_MACHINE_REGISTRY}" DIRECTORY)
get_filename_component(_tikos_reg_dir_name "${_tikos_reg_dir}" NAME)
string(TOLOWER "${_tikos_reg_dir_name}" _tikos_reg_dir_name)
if(_tikos_reg_dir_name MATCHES "tikos")
  set(TIKOS_REG_OWN_DIR yes)
else()
  set(TIKOS_REG_OWN_DIR no)
  message(WARNING "The machine-wide key tree ${TIKOS_MACHINE_REGISTRY} is not in a folder of "
                  "Tikoš's own: the package writes the entry there only when that folder is "
                  "root's and closed to other users, and never removes the folder.")
endif()
file(READ ${PROJECT_SOURCE_DIR}/packaging/machine_registry.sh _tikos_reg_functions)
string(CONFIGURE "${_tikos_reg_functions}" TIKOS_REG_FUNCTIONS @ONLY)
set(_tikos_control_dir ${CMAKE_BINARY_DIR}/packaging)
foreach(_script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${_script}.in ${_tikos_control_dir}/${_script}
                 @ONLY NEWLINE_STYLE UNIX
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tikos)
set(CPACK_PACKAGE_VERSION ${TIKOS_VERSION_TEXT})
set(CPACK_PACKAGE_VENDOR "${TIKOS_AUTHOR_NAME}")
set(CPACK_PACKAGE_CONTACT "${TIKOS_AUTHOR_NAME} <${TIKOS_MAKER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Budík Tikoš: velké hodiny, odpočet a buzení v oznamovací oblasti")
set(CPACK_PACKAGE_DESCRIPTION
    "Malý budík s českým rozhraním. Ukazuje velké hodiny a čas zbývající do buzení, v nastavenou\n\
chvíli zazvoní a upozorní oknem přes celou obrazovku nebo bublinou, žije v oznamovací oblasti\n\
a umí se sám aktualizovat podepsanou verzí.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TIKOS_MAKER_WEB}")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE OFF)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fixed window layouts are measured in Tahoma's and Arial's metrics: the Tahoma of fonts-wine
# (loaded by the program from wine's font folder) and Liberation Sans stand in for them. The
# toolkit's own Czech texts (Yes/No, the colour chooser, edit menus) come from its translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-wine, qt6-translations-l10n")
# Without these the alarm is silent, but everything else works. libpulse0, loaded at the alarm,
# lets the alarm unmute a muted output for its length.
# The wake from sleep needs the system bus and polkit; without them the choice only says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libcanberra-pulse, sound-theme-freedesktop, libpulse0, dbus, polkitd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${_tikos_control_dir}/postinst ${_tikos_control_dir}/prerm ${_tikos_control_dir}/postrm
    ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
