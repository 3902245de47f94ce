# `cmake --install build --prefix P` lays the program out as it runs from the
# build tree: P/lib/convoy/ holds the executables beside Profiles/ and
# Language/ (the program finds its data beside its own file), P/bin holds
# launchers, and the desktop entry and icon go where desktops look for them.
set(CONVOY_INSTALL_PROGRAM_DIR "lib/convoy" CACHE STRING
  "Program folder below the prefix: the executables beside Profiles/ and Language/")

set(convoy_installed_programs convoy-cli)
if(TARGET convoy)
  list(PREPEND convoy_installed_programs convoy)
endif()
install(TARGETS ${convoy_installed_programs} RUNTIME DESTINATION "${CONVOY_INSTALL_PROGRAM_DIR}")
install(DIRECTORY "${CMAKE_SOURCE_DIR}/data/Profiles" "${CMAKE_SOURCE_DIR}/data/Language"
  DESTINATION "${CONVOY_INSTALL_PROGRAM_DIR}"
  PATTERN ".git*" EXCLUDE)

# Launchers in bin/: relative symbolic links, so that the installed tree can
# be moved as a whole (and packaged with DESTDIR).
foreach(program IN LISTS convoy_installed_programs)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/bin\"
         \"\${CMAKE_INSTALL_PREFIX}/${CONVOY_INSTALL_PROGRAM_DIR}/${program}\")
    message(STATUS \"Installing: \${bin}/${program} -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${bin}/${program}\" SYMBOLIC)
  ")
endforeach()

if(TARGET convoy)
  # The desktop entry names the launcher by its absolute path, so that the
  # menu entry works when the prefix's bin/ is not on PATH; the path is the
  # prefix's, without a DESTDIR staging folder.
  install(CODE "
    file(READ \"${CMAKE_SOURCE_DIR}/data/convoy.desktop\" entry)
    string(REGEX REPLACE \"\\nExec=convoy \" \"\\nExec=\${CMAKE_INSTALL_PREFIX}/bin/convoy \" entry \"\${entry}\")
    string(REGEX REPLACE \"\\nTryExec=convoy\\n\" \"\\nTryExec=\${CMAKE_INSTALL_PREFIX}/bin/convoy\\n\" entry \"\${entry}\")
    set(applications \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications\")
    message(STATUS \"Installing: \${applications}/convoy.desktop\")
    file(WRITE \"\${applications}/convoy.desktop\" \"\${entry}\")
  ")
  install(FILES "${CMAKE_SOURCE_DIR}/data/icons/convoy.svg" DESTINATION "share/icons/hicolor/scalable/apps")
endif()
