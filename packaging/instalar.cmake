# Installation and the Debian package: both programs, their man pages, the systemd units (an
# agent per site as a user service, the hub as a system service) and the XDG autostart entry
# of the tray agent. `cmake --install build` installs; `cpack -G DEB` in build/ packages.
include(GNUInstallDirs)

set(_pk ${CMAKE_SOURCE_DIR}/packaging)
set(_gen ${CMAKE_BINARY_DIR}/packaging)
foreach(f tamsel-sync@.service tamsel-hub.service tamsel-sync.desktop iniciar-sesion)
  configure_file(${_pk}/${f}.in ${_gen}/${f} @ONLY)
endforeach()

install(TARGETS tamsel-sync RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tamsel-hub)
  install(TARGETS tamsel-hub RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${_pk}/tamsel-sync.1 ${_pk}/tamsel-hub.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Unit folders under the prefix: /usr/lib/systemd/... for the package.
install(FILES ${_gen}/tamsel-sync@.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
install(FILES ${_gen}/tamsel-hub.service DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
install(PROGRAMS ${_gen}/iniciar-sesion DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tamsel-sync)
install(FILES ${_gen}/tamsel-sync.desktop DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/autostart)

set(CPACK_PACKAGE_NAME tamsel-sync)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tamsel")
set(CPACK_PACKAGE_CONTACT "Tamsel <soporte@tamsel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Point-of-sale database synchronisation agent and its central relay")
set(CPACK_PACKAGE_DESCRIPTION "tamsel-sync keeps the local database of a restaurant point-of-sale program in step with a central server; tamsel-hub is the central relay.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries the programs link (Qt 6, SQLite, the C++ runtime), found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt needs a platform plugin to draw the tray icon; the headless agent does without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
# The autostart entry goes to /etc: install through DESTDIR so absolute folders land in the package.
set(CPACK_SET_DESTDIR ON)
include(CPack)
