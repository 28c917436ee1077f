# Installation and the Debian package (cpack, or the `package` target).
#
# The package holds stripped copies of the programs, made while building in
# <build>/packaging/programs; their debug information stays in <build>/packaging/debug (each
# copy names its file in .gnu_debuglink). The tikos of the package carries the Ed25519 signature
# of that stripped copy: stripping takes the trailer away with the debug information, so the
# copy is signed anew and checked (cmake/StripProgram.cmake). Nothing at install time may change
# the installed bytes after that (no RPATH rewrite, no stripping by cpack).
include(GNUInstallDirs)

# The build links no private library, so there is no build RPATH to rewrite; keep it that way
# should one appear, since a rewrite would change the built program.
set_target_properties(tikos PROPERTIES BUILD_WITH_INSTALL_RPATH ON)

set(_tikos_pkg_dir ${CMAKE_BINARY_DIR}/packaging)
set(_tikos_pkg_outputs)
foreach(_prog tikos tikos-aktualizace tikos-probuzeni)
  set(_sign)
  set(_sign_depends)
  if(_prog STREQUAL "tikos" AND TIKOS_SIGNING_SECRET_KEY_FILE)
    set(_sign -DSIGN_TOOL=$<TARGET_FILE:tikos-sign> -DKEY=${TIKOS_SIGNING_SECRET_KEY_FILE}
              -DVERSION=${TIKOS_VERSION_TEXT})
    if(TIKOS_SIGNING_PUBLIC_KEY)
      list(APPEND _sign -DPUBLIC_KEY=${TIKOS_SIGNING_PUBLIC_KEY})
    else()
      list(APPEND _sign -DPUBLIC_KEY_FILE=${TIKOS_UPDATE_KEY_HEADER}.hex)
      list(APPEND _sign_depends ${TIKOS_UPDATE_KEY_HEADER})
    endif()
    list(APPEND _sign_depends tikos-sign ${TIKOS_SIGNING_SECRET_KEY_FILE})
  endif()
  add_custom_command(
    OUTPUT ${_tikos_pkg_dir}/programs/${_prog} ${_tikos_pkg_dir}/debug/${_prog}.debug
    COMMAND ${CMAKE_COMMAND} -DIN=$<TARGET_FILE:${_prog}> -DOUT=${_tikos_pkg_dir}/programs/${_prog}
            -DDEBUG=${_tikos_pkg_dir}/debug/${_prog}.debug -DOBJCOPY=${CMAKE_OBJCOPY} ${_sign}
            -P ${PROJECT_SOURCE_DIR}/cmake/StripProgram.cmake
    DEPENDS ${_prog} ${PROJECT_SOURCE_DIR}/cmake/StripProgram.cmake ${_sign_depends}
    COMMENT "Stripping ${_prog} for the package"
    VERBATIM)
  list(APPEND _tikos_pkg_outputs ${_tikos_pkg_dir}/programs/${_prog})
endforeach()
install(PROGRAMS ${_tikos_pkg_dir}/programs/tikos ${_tikos_pkg_dir}/programs/tikos-aktualizace
        DESTINATION ${CMAKE_INSTALL_BINDIR})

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
# The wake helper, started by the system bus (through systemd where it runs the machine), and what
# lets the bus, systemd and polkit know it.
install(PROGRAMS ${_tikos_pkg_dir}/programs/tikos-probuzeni
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tikos)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tikos-probuzeni.service
        DESTINATION lib/systemd/system)
install(FILES ${PROJECT_BINARY_DIR}/packaging/system-services/cz.tikos.Wake.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/system-services)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cz.tikos.Wake.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/system.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cz.tikos.wake.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tikos.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The texts Debian asks of every package: the copyright, the changelog (one entry for the build,
# dated by its version text YYMMDDn) and the manual pages, compressed as its tools do (gzip -9n:
# no name, no time in the header).
function(_tikos_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
string(SUBSTRING "${TIKOS_VERSION_TEXT}" 0 2 _yy)
string(SUBSTRING "${TIKOS_VERSION_TEXT}" 2 2 _mm)
string(SUBSTRING "${TIKOS_VERSION_TEXT}" 4 2 _dd)
set(TIKOS_RELEASE_DATE "20${_yy}-${_mm}-${_dd}")
execute_process(COMMAND date -u -R -d "${TIKOS_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE TIKOS_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _date_rc ERROR_QUIET)
if(NOT _date_rc EQUAL 0)
  message(FATAL_ERROR "The version text ${TIKOS_VERSION_TEXT} names no date (YYMMDDn)")
endif()
set(TIKOS_VERSION_TEXT_WITH_DATE "${TIKOS_VERSION_TEXT} (${_dd}/${_mm}/20${_yy})")
# Debian asks for the years of the copyright: the year of this build.
set(TIKOS_COPYRIGHT_YEAR "20${_yy}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${_tikos_pkg_dir}/doc/copyright
               @ONLY NEWLINE_STYLE UNIX)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${_tikos_pkg_dir}/doc/changelog
               @ONLY NEWLINE_STYLE UNIX)
function(_tikos_configure_metainfo)
  foreach(_var TIKOS_AUTHOR_NAME TIKOS_MAKER_WEB TIKOS_MAKER_EMAIL)
    _tikos_xml_escape(${_var} "${${_var}}")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/cz.tikos.tikos.metainfo.xml.in
                 ${_tikos_pkg_dir}/cz.tikos.tikos.metainfo.xml @ONLY NEWLINE_STYLE UNIX)
endfunction()
_tikos_configure_metainfo()
set(_tikos_gzip_inputs ${_tikos_pkg_dir}/doc/changelog ${PROJECT_SOURCE_DIR}/packaging/man/tikos.1
    ${PROJECT_SOURCE_DIR}/packaging/man/tikos-aktualizace.1
    ${PROJECT_SOURCE_DIR}/packaging/man/tikos-probuzeni.8)
foreach(_in IN LISTS _tikos_gzip_inputs)
  get_filename_component(_name ${_in} NAME)
  add_custom_command(OUTPUT ${_tikos_pkg_dir}/gz/${_name}.gz
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${_in} ${_tikos_pkg_dir}/gz/${_name}.gz
    DEPENDS ${_in}
    VERBATIM)
  list(APPEND _tikos_pkg_outputs ${_tikos_pkg_dir}/gz/${_name}.gz)
endforeach()
file(MAKE_DIRECTORY ${_tikos_pkg_dir}/gz)
add_custom_target(tikos_package_files ALL DEPENDS ${_tikos_pkg_outputs})
install(FILES ${_tikos_pkg_dir}/doc/copyright ${_tikos_pkg_dir}/gz/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tikos)
install(FILES ${_tikos_pkg_dir}/gz/tikos.1.gz ${_tikos_pkg_dir}/gz/tikos-aktualizace.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_tikos_pkg_dir}/gz/tikos-probuzeni.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
# What lintian is told about the package (each with its reason).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tikos)
# What software centres list: the desktop application, its names, description and launcher.
install(FILES ${_tikos_pkg_dir}/cz.tikos.tikos.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Tikoš starts with every graphical session (an alarm clock that is not running does not ring);
# the desktop's start-up settings switch it off per user. The same file name as the menu entry, so
# that desktops see one program. Under /etc, so a configuration file of the package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tikos-autostart.desktop
        DESTINATION /etc/xdg/autostart RENAME tikos.desktop)

# The maintainer scripts: the wake helper's system user, and the uninstall entry in the
# machine-wide key tree.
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
file(READ ${PROJECT_SOURCE_DIR}/packaging/wake_user.sh TIKOS_WAKE_USER_FUNCTIONS)
set(_tikos_control_dir ${CMAKE_BINARY_DIR}/packaging)
foreach(_script preinst postinst prerm postrm)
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
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Malý budík s českým rozhraním. Ukazuje velké hodiny a čas zbývající do\n\
buzení, v nastavenou chvíli zazvoní a upozorní oknem přes celou obrazovku\n\
nebo bublinou a žije v oznamovací oblasti. Na přání probudí počítač ze\n\
spánku minutu před buzením.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are stripped while building, before the signature (see above).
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
# adduser makes the wake helper's system user, already before the package is unpacked.
set(CPACK_DEBIAN_PACKAGE_PREDEPENDS "adduser")
# Without these the alarm is silent, but everything else works. libcanberra0 and libpulse0 are
# loaded by the alarm's sound player (so the package's library dependencies do not name them);
# libpulse0 lets the alarm unmute a muted output for its length.
# The wake from sleep needs the system bus and polkit; without them the choice only says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libcanberra0, libcanberra-pulse, sound-theme-freedesktop, libpulse0, dbus, polkitd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${_tikos_control_dir}/preinst ${_tikos_control_dir}/postinst ${_tikos_control_dir}/prerm
    ${_tikos_control_dir}/postrm
    ${PROJECT_SOURCE_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
