# cmake -DSOURCE_DIR=<checkout> -DLAYERS=<folders under src/, lowest first, comma-separated>
#       -P CheckLayers.cmake
#
# Fails when a source file under src/ includes a header of a folder that comes
# after its own in LAYERS, or when a folder under src/ (or src/gui/) is
# missing from LAYERS. Window families are named "gui/<feature>".
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DLAYERS=... -P CheckLayers.cmake")
endif()
string(REPLACE "," ";" LAYERS "${LAYERS}")

# The layer of an included path: its first folder, or its first two under gui/.
function(layer_of_include path out)
  string(REGEX MATCH "^gui/[^/]+/" layer "${path}")
  if(NOT layer)
    string(REGEX MATCH "^[^/]+/" layer "${path}")
  endif()
  string(REGEX REPLACE "/$" "" layer "${layer}")
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

set(faults "")

file(GLOB top_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*")
file(GLOB gui_folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/gui/*")
foreach(folder IN LISTS top_folders gui_folders)
  if(IS_DIRECTORY "${SOURCE_DIR}/src/${folder}" AND NOT folder STREQUAL "gui" AND NOT folder IN_LIST LAYERS)
    list(APPEND faults "src/${folder} is not in the layer list")
  endif()
endforeach()

list(LENGTH LAYERS count)
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  list(GET LAYERS ${index} layer)
  file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src"
    "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" path "${line}")
      layer_of_include("${path}" target)
      list(FIND LAYERS "${target}" target_index)
      if(target_index GREATER index)
        list(APPEND faults "src/${source} includes ${path}, a layer above ${layer}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Layer order broken (lowest first: ${LAYERS}):\n  ${text}")
endif()
