# Shared build helpers for the launcher's folders.

function(launcher_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# launcher_library(NAME folder-name DEPS ...): a static library of every .cpp in the
# calling folder (not its subfolders), public include root at src/. The target remembers its
# folder for the layer check (cmake/Layers.cmake).
function(launcher_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  set_target_properties(${ARG_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${ARG_NAME} PROPERTIES LAUNCHER_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY LAUNCHER_LAYER_TARGETS ${ARG_NAME})
  launcher_warnings(${ARG_NAME})
endfunction()

# launcher_test_folder(NAME exe DEPS ...): one GoogleTest executable from every .cpp in
# the calling folder; tests are discovered into CTest with the folder's label.
function(launcher_test_folder)
  cmake_parse_arguments(ARG "" "NAME;LABEL" "DEPS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${ARG_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  launcher_warnings(${ARG_NAME})
  gtest_discover_tests(${ARG_NAME} PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()
