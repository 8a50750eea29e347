# `make package`: zimcontrol_<version>_<arch>.deb with everything `make
# install` puts under /usr. Its dependencies are read from the programs by
# dpkg-shlibdeps, not listed here.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Who the package names as its maintainer (in the control file and the changelog).
set(ZIM_PACKAGE_MAINTAINER "zimControl developers <dev@zimcontrol.example.org>" CACHE STRING
  "Maintainer of the Debian package")
set(ZIM_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${ZIM_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)
# Debian wants a changelog in every package (a native one: no Debian revision):
# a one-entry one, dated by
# SOURCE_DATE_EPOCH when set (reproducible builds), else the configure time.
string(TIMESTAMP ZIM_BUILD_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/changelog CONTENT
"zimcontrol (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${ZIM_PACKAGE_MAINTAINER}  ${ZIM_BUILD_DATE}
")
add_custom_command(OUTPUT ${ZIM_CHANGELOG}
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/changelog > ${ZIM_CHANGELOG}
  DEPENDS ${CMAKE_BINARY_DIR}/changelog)
add_custom_target(zim_changelog DEPENDS ${ZIM_CHANGELOG})

# What installing (and so the package) holds, as one target: `make install`
# and `make package` build it, in parallel, and nothing else. Installing itself
# builds nothing (no dependency on `all`), so CPack, whose own build step runs
# one job at a time, no longer builds every test program first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(zim_installed)
foreach(t zimcontrol zim-media-service zim-media-service-dbus zim-media-service-skin zim_man_pages zim_changelog)
  if(TARGET ${t})
    add_dependencies(zim_installed ${t})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zimcontrol)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZIM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-screen remote for a PC's media player")
set(CPACK_PACKAGE_DESCRIPTION "A remote control for the media players on a PC: the remote
(zimcontrol) finds the PC's media service on the local network, shows the
player, the title, the position, the volume and the playlist, and sends
the taps on its buttons and sliders as commands. The service
(zim-media-service) drives the PC's players over D-Bus (MPRIS) or a
built-in stand-in player, and runs as a systemd user unit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The remote draws what the skin's face (DejaVu Sans) lacks from fallback faces
# fontconfig finds: Chinese, Japanese and Korean from WenQuanYi Micro Hei, emoji and symbols from
# Symbola (outlines, which the grey glyph renderer draws); Noto widens the
# scripts further (Indic, Thai, ...) where the user takes recommended packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-wqy-microhei, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
