# Installs the build tree into a fresh prefix and checks the layout:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DWITH_GUI=ON|OFF -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(expected
  lib/convoy/convoy-cli
  lib/convoy/Profiles/MP3.xml
  lib/convoy/Language/German.lng
  lib/convoy/Language/English/Local.ini
  lib/convoy/Language/German/convoy-German.html)
set(programs convoy-cli)
if(WITH_GUI)
  list(APPEND expected
    lib/convoy/convoy
    share/applications/convoy.desktop
    share/icons/hicolor/scalable/apps/convoy.svg)
  list(APPEND programs convoy)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "missing after install: ${file}")
  endif()
endforeach()
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "no launcher: bin/${program}")
  endif()
  file(REAL_PATH "${PREFIX}/bin/${program}" target)
  file(REAL_PATH "${PREFIX}/lib/convoy/${program}" program_file)
  if(NOT target STREQUAL program_file)
    message(FATAL_ERROR "bin/${program} leads to ${target}")
  endif()
endforeach()

# The desktop entry starts the launcher by its absolute path, also when the
# tree is staged under DESTDIR for a package.
if(WITH_GUI)
  file(STRINGS "${PREFIX}/share/applications/convoy.desktop" exec REGEX "^(Try)?Exec=")
  if(NOT exec STREQUAL "Exec=${PREFIX}/bin/convoy %F;TryExec=${PREFIX}/bin/convoy")
    message(FATAL_ERROR "desktop entry: ${exec}")
  endif()
  set(staging "${PREFIX}-staging")
  file(REMOVE_RECURSE "${staging}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${staging}"
                          "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
    RESULT_VARIABLE result OUTPUT_QUIET)
  file(STRINGS "${staging}/usr/share/applications/convoy.desktop" exec REGEX "^(Try)?Exec=")
  file(REMOVE_RECURSE "${staging}")
  if(NOT result EQUAL 0 OR NOT exec STREQUAL "Exec=/usr/bin/convoy %F;TryExec=/usr/bin/convoy")
    message(FATAL_ERROR "staged install: ${result}, desktop entry: ${exec}")
  endif()
endif()

# The launcher runs the installed program, which finds its own profiles.
execute_process(COMMAND "${PREFIX}/bin/convoy-cli" profiles
  RESULT_VARIABLE result OUTPUT_VARIABLE profiles ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT profiles MATCHES "MP3")
  message(FATAL_ERROR "bin/convoy-cli profiles: ${result} ${profiles} ${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
