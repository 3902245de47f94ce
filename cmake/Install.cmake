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
  install(FILES "${CMAKE_SOURCE_DIR}/data/convoy.desktop" DESTINATION "share/applications")
  install(FILES "${CMAKE_SOURCE_DIR}/data/icons/convoy.svg" DESTINATION "share/icons/hicolor/scalable/apps")
endif()
