# Helpers shared by every subsystem folder.

set(CONVOY_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2)

# Off by default, so that a packager's build with another compiler or other
# flags is not stopped by a new warning; the project's own builds (make, CI)
# turn it on.
option(CONVOY_WERROR "Treat compiler warnings as errors" OFF)
if(CONVOY_WERROR)
  list(APPEND CONVOY_WARNINGS -Werror)
endif()

set_property(GLOBAL PROPERTY CONVOY_CORE_TARGETS "")

# convoy_core_library(name SOURCES ... [DEPS ...])
# A GUI-free library: it may use Qt Core (strings, collation) but never Qt
# Widgets; convoy_check_core_layering() fails the configure step otherwise.
function(convoy_core_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${CONVOY_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY CONVOY_CORE_TARGETS ${name})
endfunction()

# convoy_gui_library(name SOURCES ... [DEPS ...]): may use Qt Widgets.
function(convoy_gui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${CONVOY_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# convoy_test(name [OWN_MAIN] SOURCES ... DEPS ...): one GoogleTest program
# per library; OWN_MAIN when the sources bring main() (widget tests create
# their QApplication there). Qt-based tests run on the "offscreen" platform,
# so no display is needed.
function(convoy_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests-bin")
  target_compile_options(${name} PRIVATE ${CONVOY_WARNINGS} -Wno-old-style-cast)
  target_compile_definitions(${name} PRIVATE
    CONVOY_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    CONVOY_PROGRAM_DIR="${CONVOY_PROGRAM_DIR}"
    CONVOY_TEST_DATA_DIR="${CMAKE_BINARY_DIR}/test-data")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} convoy_test_support GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(CONVOY_SANITIZE_THREADS)
    target_sources(${name} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/ThreadCheckerOptions.cpp")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()

# Fails the configure step when a core library reaches Qt Widgets, directly
# or through one of its dependencies.
function(_convoy_collect_links target out)
  set(seen "${${out}}")
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libs ${target} ${prop})
    if(NOT libs)
      continue()
    endif()
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        _convoy_collect_links(${lib} seen)
      endif()
    endforeach()
  endforeach()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(convoy_check_core_layering)
  get_property(cores GLOBAL PROPERTY CONVOY_CORE_TARGETS)
  foreach(core IN LISTS cores)
    set(links "")
    _convoy_collect_links(${core} links)
    if("Qt6::Widgets" IN_LIST links OR "Qt::Widgets" IN_LIST links)
      message(FATAL_ERROR "Core library ${core} must not depend on Qt Widgets")
    endif()
  endforeach()
endfunction()
