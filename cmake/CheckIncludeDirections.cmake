# Checks that every #include "..." in src/ and tests/ points down the layers of
# cmake/Layers.cmake. Run as a script (CTest does):
#   cmake -DSOURCE_DIR=<repo> [-DPLANT=<file>:<include>] -P CheckIncludeDirections.cmake
# A file in src/X may include X and the folders X may use. A test in tests/X may include the
# same, X's own sub-folders (a backend's tests), tests/support, and the headless backend
# when X sits on the desktop layer or above: it is the tests' window. PLANT adds one include
# line that is not in the file, so that a test can show an upward include is refused.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckIncludeDirections.cmake needs SOURCE_DIR")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# The folders that have sub-folders of their own in the table.
set(sub_folders desktop/headless desktop/gtk)

# The folder of a path below src/ or tests/ ("desktop/gtk/gtk_backend.h" -> desktop/gtk,
# "commands/accounts/x.h" -> commands); empty for a name without a folder.
function(folder_of path out)
  string(FIND "${path}" "/" slash)
  if(slash EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  foreach(sub IN LISTS sub_folders)
    if(path MATCHES "^${sub}/")
      set(${out} "${sub}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(SUBSTRING "${path}" 0 ${slash} first)
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

# What a file in `root` (src or tests) of `folder` may include.
function(allowed_for root folder out)
  launcher_layer_uses("${folder}" uses known)
  if(NOT known)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(allowed ${folder} ${uses})
  if(root STREQUAL "tests")
    list(APPEND allowed support)
    foreach(sub IN LISTS sub_folders)
      if(sub MATCHES "^${folder}/")
        list(APPEND allowed ${sub})
      endif()
    endforeach()
    if(folder STREQUAL "desktop" OR "desktop" IN_LIST uses)
      list(APPEND allowed desktop/headless)
    endif()
  endif()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

set(planted_file "")
set(planted_include "")
if(PLANT)
  string(FIND "${PLANT}" ":" colon)
  string(SUBSTRING "${PLANT}" 0 ${colon} planted_file)
  math(EXPR start "${colon} + 1")
  string(SUBSTRING "${PLANT}" ${start} -1 planted_include)
endif()

set(problems "")
set(checked 0)
set(file_count 0)
foreach(root src tests)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/${root}" "${SOURCE_DIR}/${root}/*.h"
       "${SOURCE_DIR}/${root}/*.cpp")
  list(SORT files)
  foreach(rel IN LISTS files)
    folder_of("${rel}" folder)
    if(folder STREQUAL "")
      continue()  # a file directly below src/ or tests/ belongs to no layer
    endif()
    math(EXPR file_count "${file_count} + 1")
    allowed_for(${root} "${folder}" allowed)
    if(NOT allowed)
      list(APPEND problems "${root}/${rel}: ${root}/${folder} has no row in cmake/Layers.cmake")
      continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${root}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    if("${root}/${rel}" STREQUAL planted_file)
      list(APPEND lines "#include \"${planted_include}\"")
    endif()
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      folder_of("${included}" target)
      math(EXPR checked "${checked} + 1")
      if(target STREQUAL "")
        continue()  # a neighbour in the same folder
      endif()
      if(NOT target IN_LIST allowed)
        list(APPEND problems
          "${root}/${rel} includes \"${included}\": ${folder} may not use ${target}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(LENGTH problems count)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${count} include(s) point up the layers (see ARCHITECTURE.md):\n  ${text}")
endif()
message(STATUS "${checked} include lines of ${file_count} files point down the layers")
