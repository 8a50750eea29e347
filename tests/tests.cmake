# The test programs, one per folder under tests/ (included by the top
# CMakeLists.txt when GoogleTest is there).
# The test support, one library per folder, so a test links only what it
# uses: tests/support/ (processes, scratch folders, sockets, namespaces; the
# platform's core), tests/support/frames/ (frames and PNGs: the graphics) and
# tests/support/bus/ (fake D-Bus players and notifications: sdbus-c++).
# Compiled into every test program (nothing calls it, so a library would drop it).
set(ZIM_CI_SKIP_GUARD ${CMAKE_SOURCE_DIR}/tests/support/CiSkipGuard.cpp)
function(zim_test_support name dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "${ZIM_LINKED_DIRECTLY}")
  list(REMOVE_ITEM srcs ${ZIM_CI_SKIP_GUARD})
  zim_generated(${ZIM_GENERATED}/${name}_empty.cpp "// anchor")
  add_library(${name} STATIC ${srcs} ${ZIM_GENERATED}/${name}_empty.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC GTest::gtest ${A_DEPS})
  target_compile_definitions(${name} PUBLIC ZIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZIM_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()
zim_test_support(zim_testsupport tests/support DEPS zim_platform_core)
zim_test_support(zim_testsupport_frames tests/support/frames DEPS zim_testsupport zim_platform_graphics)
zim_test_support(zim_testsupport_bus tests/support/bus DEPS zim_testsupport PkgConfig::SDBUSCPP)

# One test program per folder under tests/, and one CTest entry per case,
# named <folder>.<Suite>.<Case> (`ctest -R '^web\.'` runs a folder,
# `ctest -R BrowserTest` a suite), listed from the program when CTest starts.
# LOCKS names CTest resource locks (port6633 for tests that need the fixed
# discovery port; they also run in a network namespace of their own, and one
# after another, every program's too). The cases of any other program share
# a lock of their own and run one after another, as they did in one process
# (fixed loopback addresses); PARALLEL lifts that for a program whose cases
# share nothing (each in namespaces named after its own process).
include(GoogleTest)
function(zim_test name)
  cmake_parse_arguments(A "PARALLEL" "LOCKS" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${ZIM_TEST_INIT} ${ZIM_CI_SKIP_GUARD})
  add_dependencies(zim_tests test_${name})
  target_link_libraries(test_${name} PRIVATE zim_testsupport GTest::gtest_main ${A_DEPS})
  set(lock ${A_LOCKS})
  if(NOT lock AND NOT A_PARALLEL)
    set(lock test_${name})
  endif()
  if(A_LOCKS)
    # Fixed ports: in a namespace of their own where possible (the lock still
    # covers runs where it is not). The wrapper also lists the cases.
    set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR
      ${CMAKE_SOURCE_DIR}/tests/support/own-netns.sh)
  endif()
  set(properties TIMEOUT 600)
  if(lock)
    list(APPEND properties RESOURCE_LOCK ${lock})
  endif()
  gtest_discover_tests(test_${name} TEST_PREFIX ${name}. WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

zim_test(platform DEPS zim_platform zim_launcher)
zim_test(app DEPS zim_framework)
zim_test(graphics DEPS zim_graphics zim_app zim_testsupport_frames)
zim_test(net DEPS zim_net LOCKS port6633)
zim_test(screen DEPS zim_screen)
zim_test(util DEPS zim_util)
zim_test(sensor DEPS zim_sensor)
zim_test(remote DEPS zim_remote zim_testsupport_frames LOCKS port6633)
zim_test(e2e DEPS zim_platform_core zim_testsupport_frames zim_testsupport_bus LOCKS port6633)
# Desktops of a test's own (an X server, a Wayland compositor) for the
# window tests and the window benchmark.
find_package(X11 REQUIRED)
zim_test_support(zim_testdesktop tests/support/desktop DEPS zim_testsupport zim_testsupport_frames X11::X11 X11::Xtst
  PkgConfig::WAYLAND_CLIENT)
zim_test(window DEPS zim_testdesktop LOCKS port6633)
zim_test(service DEPS zim_service_core zim_service_bus zim_testsupport_bus)
# Modules the service's loader must take or refuse, beside the test program:
# one source, built once per way a module can be wrong.
if(TARGET test_service)
  foreach(variant GOOD ABI VERSION NO_ENTRY)
    string(TOLOWER ${variant} name)
    string(REPLACE "_" "-" name ${name})
    add_library(zim-test-module-${name} MODULE ${CMAKE_SOURCE_DIR}/tests/service/modules/StampModule.cpp)
    set_target_properties(zim-test-module-${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    target_include_directories(zim-test-module-${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(zim-test-module-${name} PRIVATE ZIM_STAMP_${variant} ZIM_VERSION="${PROJECT_VERSION}")
    add_dependencies(test_service zim-test-module-${name})
  endforeach()
endif()
# The tests' own HTTP client; the service's server is the module.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
zim_test(web DEPS zim_service_web zim_service_bus zim_testsupport_frames zim_testsupport_bus PkgConfig::HTTPLIB
  LOCKS port6633)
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
zim_test(lan PARALLEL DEPS zim_platform_net zim_platform_core zim_testsupport_bus)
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
