# The test programs, one per folder under tests/ (included by the top
# CMakeLists.txt when GoogleTest is there).
file(GLOB ZIM_SUPPORT_SOURCES CONFIGURE_DEPENDS tests/support/*.cpp)
list(FILTER ZIM_SUPPORT_SOURCES EXCLUDE REGEX "${ZIM_LINKED_DIRECTLY}")
# Compiled into every test program (nothing calls it, so a library would drop it).
set(ZIM_CI_SKIP_GUARD ${CMAKE_SOURCE_DIR}/tests/support/CiSkipGuard.cpp)
list(REMOVE_ITEM ZIM_SUPPORT_SOURCES ${ZIM_CI_SKIP_GUARD})
zim_generated(${ZIM_GENERATED}/zim_testsupport_empty.cpp "// anchor")
add_library(zim_testsupport STATIC ${ZIM_SUPPORT_SOURCES} ${ZIM_GENERATED}/zim_testsupport_empty.cpp)
target_include_directories(zim_testsupport PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(zim_testsupport PUBLIC GTest::gtest zim_platform_core zim_platform_graphics PkgConfig::SDBUSCPP)
target_compile_definitions(zim_testsupport PUBLIC
  ZIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZIM_BINARY_DIR="${CMAKE_BINARY_DIR}")

# One test program per folder under tests/; LOCKS names CTest resource locks
# (port6633 for tests that need the fixed discovery port).
function(zim_test name)
  cmake_parse_arguments(A "" "" "DEPS;LOCKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${ZIM_TEST_INIT} ${ZIM_CI_SKIP_GUARD})
  add_dependencies(zim_tests test_${name})
  target_link_libraries(test_${name} PRIVATE zim_testsupport GTest::gtest_main ${A_DEPS})
  if(A_LOCKS)
    # Fixed ports: in a namespace of their own where possible (the lock still
    # covers runs where it is not).
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own-netns.sh $<TARGET_FILE:test_${name}>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  else()
    add_test(NAME ${name} COMMAND test_${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(A_LOCKS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${A_LOCKS}")
  endif()
endfunction()

zim_test(platform DEPS zim_platform zim_launcher)
zim_test(app DEPS zim_framework)
zim_test(graphics DEPS zim_graphics zim_app)
zim_test(net DEPS zim_net LOCKS port6633)
zim_test(screen DEPS zim_screen)
zim_test(util DEPS zim_util)
zim_test(sensor DEPS zim_sensor)
zim_test(remote DEPS zim_remote LOCKS port6633)
zim_test(e2e DEPS zim_platform_core LOCKS port6633)
# Desktops of a test's own (an X server, a Wayland compositor) for the
# window tests and the window benchmark.
find_package(X11 REQUIRED)
file(GLOB ZIM_DESKTOP_SOURCES CONFIGURE_DEPENDS tests/support/desktop/*.cpp)
add_library(zim_testdesktop STATIC ${ZIM_DESKTOP_SOURCES})
target_link_libraries(zim_testdesktop PUBLIC zim_testsupport X11::X11 X11::Xtst PkgConfig::WAYLAND_CLIENT)
zim_test(window DEPS zim_testdesktop LOCKS port6633)
zim_test(service DEPS zim_service_core zim_service_mpris)
# The tests' own HTTP client; the service's server is the module.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
zim_test(web DEPS zim_service_web zim_service_mpris PkgConfig::HTTPLIB LOCKS port6633)
if(TARGET test_web)
  add_dependencies(test_web zim-media-service-web)
endif()
# Decodes one image in a process of its own and reports its peak memory.
add_executable(zim_decode_probe ${CMAKE_SOURCE_DIR}/tests/graphics/probe/DecodeProbe.cpp)
target_link_libraries(zim_decode_probe PRIVATE zim_platform_graphics)
if(TARGET test_graphics)
  add_dependencies(test_graphics zim_decode_probe)
endif()
# Namespaces of its own (root only): no lock needed, nothing shared with the host.
zim_test(lan DEPS zim_platform_net zim_platform_core)
foreach(t test_e2e test_lan test_service test_web test_window)
  if(TARGET ${t})
    add_dependencies(${t} zim-media-service)
  endif()
endforeach()
foreach(t test_e2e test_lan test_web test_window)
  if(TARGET ${t})
    add_dependencies(${t} zimcontrol)
  endif()
endforeach()
# The user unit's folder and ExecStart for several install prefixes.
add_test(NAME install_unit COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/user-unit-prefix.sh
         ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR})
