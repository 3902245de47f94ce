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
set_property(GLOBAL PROPERTY CONVOY_LIBRARY_TARGETS "")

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
  set_property(GLOBAL APPEND PROPERTY CONVOY_LIBRARY_TARGETS ${name})
endfunction()

# convoy_gui_library(name SOURCES ... [DEPS ...]): may use Qt Widgets.
function(convoy_gui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_compile_options(${name} PRIVATE ${CONVOY_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Qt6::Widgets PRIVATE ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY CONVOY_LIBRARY_TARGETS ${name})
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

# convoy_check_layer_order(layers): fails the configure step when a folder
# under src/ builds more than one library, or is missing from `layers` (the
# folders lowest first, window families as "gui/<feature>"), or when a library
# links one of a folder after its own.
function(_convoy_layer_index target layers out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}/src" "${dir}")
  list(FIND layers "${folder}" index)
  if(index LESS 0)
    message(FATAL_ERROR "src/${folder} (library ${target}) is not in the layer list")
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

function(convoy_check_layer_order layers)
  get_property(libraries GLOBAL PROPERTY CONVOY_LIBRARY_TARGETS)
  set(owners "")
  foreach(library IN LISTS libraries)
    _convoy_layer_index(${library} "${layers}" index)
    if(index IN_LIST owners)
      list(GET layers ${index} folder)
      message(FATAL_ERROR "src/${folder} builds more than one library (${library})")
    endif()
    list(APPEND owners ${index})
    get_target_property(deps ${library} LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(dep IN_LIST libraries)
        _convoy_layer_index(${dep} "${layers}" dep_index)
        if(dep_index GREATER index)
          message(FATAL_ERROR "${library} links ${dep}, a library of a higher layer")
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
