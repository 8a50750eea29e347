# Install step of the service's systemd user unit (run by `cmake --install`
# and by CPack). Filled here, not at configure time, so that ExecStart names
# the program under the prefix actually installed to; placed where systemd's
# user manager reads units: lib/systemd/user under /usr and /usr/local, and
# share/systemd/user (an XDG data folder) under any other prefix such as
# ~/.local.
# Needs ZIM_UNIT_TEMPLATE, ZIM_UNIT_BINDIR (the programs' folder below the
# prefix) and ZIM_UNIT_WORK (a folder for the filled unit).
string(REGEX REPLACE "/+$" "" zim_prefix "${CMAKE_INSTALL_PREFIX}")
if(zim_prefix STREQUAL "")
  set(zim_prefix "/")
endif()
if(zim_prefix MATCHES "^/usr(/local)?$")
  set(zim_unit_dir "${zim_prefix}/lib/systemd/user")
else()
  set(zim_unit_dir "${zim_prefix}/share/systemd/user")
endif()
set(ZIM_INSTALLED_BINDIR "${zim_prefix}/${ZIM_UNIT_BINDIR}")
string(REGEX REPLACE "^//" "/" ZIM_INSTALLED_BINDIR "${ZIM_INSTALLED_BINDIR}")
string(REGEX REPLACE "^//" "/" zim_unit_dir "${zim_unit_dir}")
get_filename_component(zim_unit_name "${ZIM_UNIT_TEMPLATE}" NAME_WLE)
configure_file("${ZIM_UNIT_TEMPLATE}" "${ZIM_UNIT_WORK}/${zim_unit_name}" @ONLY)
file(INSTALL "${ZIM_UNIT_WORK}/${zim_unit_name}" DESTINATION "${zim_unit_dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
