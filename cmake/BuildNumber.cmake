# The build number is the count of commits on the checked-out branch, so every
# landed change gets a higher one; outside a git checkout it is 0.
set(CONVOY_BUILD_NUMBER "" CACHE STRING "Build number (default: commit count)")
if(CONVOY_BUILD_NUMBER STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-list --count HEAD
      WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
      OUTPUT_VARIABLE _convoy_build OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET RESULT_VARIABLE _convoy_git_rc)
  endif()
  if(NOT GIT_FOUND OR NOT _convoy_git_rc EQUAL 0 OR _convoy_build STREQUAL "")
    set(_convoy_build 0)
  endif()
  set(CONVOY_BUILD_NUMBER_VALUE ${_convoy_build})
else()
  set(CONVOY_BUILD_NUMBER_VALUE ${CONVOY_BUILD_NUMBER})
endif()
