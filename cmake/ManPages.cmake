# Man pages for both programs, made by help2man from their --help and
# --version at build time (so they never drift from the options), gzipped the
# way Debian ships them. Without help2man the build goes on without them.
include(GNUInstallDirs)
find_program(ZIM_HELP2MAN help2man)
find_program(ZIM_GZIP gzip)
add_custom_target(zim_man_pages ALL)
if(NOT ZIM_HELP2MAN OR NOT ZIM_GZIP)
  message(STATUS "help2man not found: no man pages (bash tools/deps.sh)")
  return()
endif()
set(ZIM_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${ZIM_MAN_DIR})
set(ZIM_MAN_zimcontrol "touch-screen remote for a PC's media player")
set(ZIM_MAN_zim-media-service "lets the zimControl media remote control this PC's media players")
foreach(program zimcontrol zim-media-service)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page ${ZIM_MAN_DIR}/${program}.1.gz)
  # help2man runs the program: no display, so the remote never opens a window.
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            ${ZIM_HELP2MAN} --no-info --section=1 --name=${ZIM_MAN_${program}}
            --output=${ZIM_MAN_DIR}/${program}.1 $<TARGET_FILE:${program}>
    COMMAND ${ZIM_GZIP} -9nf ${ZIM_MAN_DIR}/${program}.1
    DEPENDS ${program}
    COMMENT "Man page of ${program}"
    VERBATIM)
  add_custom_target(zim_man_${program} DEPENDS ${page})
  add_dependencies(zim_man_pages zim_man_${program})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 OPTIONAL)
endforeach()
