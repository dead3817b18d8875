# The folders of src/ from the bottom up, each with every folder it may use (the whole set,
# not only the layer below). ARCHITECTURE.md explains the table; the include check
# (CheckIncludeDirections.cmake, a CTest test) and the target check below both read it.
set(LAUNCHER_LAYERS
  "core:"
  "platform:core"
  "records:platform,core"
  "context:platform,core"
  "desktop:context,platform,core"
  "desktop/headless:desktop,context,platform,core"
  "desktop/gtk:desktop,context,platform,core"
  "game:records,platform,core"
  "sync:records,platform,core"
  "shell:desktop,game,records,context,platform,core"
  "account:shell,desktop,game,records,context,platform,core"
  "flows:account,shell,sync,desktop,game,records,context,platform,core"
  "commands:flows,account,shell,sync,desktop,game,records,context,platform,core"
  "programs:commands,flows,account,shell,sync,desktop/gtk,desktop/headless,desktop,game,records,context,platform,core"
  # The demo community service (demo/, tested in tests/demo): a program on top, which takes
  # the launcher's variable names from the folders that define them.
  "demo:flows,account,shell,sync,desktop,game,records,context,platform,core"
  # Test support code (the stand-in servers, temporary folders) is used by every test.
  "support:core")

# Sets `out` to the folders `folder` may use; `known` to FALSE when the table has no row.
function(launcher_layer_uses folder out known)
  foreach(row IN LISTS LAUNCHER_LAYERS)
    string(FIND "${row}" ":" colon)
    string(SUBSTRING "${row}" 0 ${colon} name)
    if(name STREQUAL folder)
      math(EXPR start "${colon} + 1")
      string(SUBSTRING "${row}" ${start} -1 uses)
      string(REPLACE "," ";" uses "${uses}")
      set(${out} "${uses}" PARENT_SCOPE)
      set(${known} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
  set(${known} FALSE PARENT_SCOPE)
endfunction()

# Fails the configuration when a folder's target links the target of a folder it may not
# use. launcher_library records each target's folder in the LAUNCHER_FOLDER property.
function(launcher_check_target_layers)
  get_property(targets GLOBAL PROPERTY LAUNCHER_LAYER_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} LAUNCHER_FOLDER)
    launcher_layer_uses("${folder}" uses known)
    if(NOT known)
      message(FATAL_ERROR "src/${folder} has no row in the layer table (cmake/Layers.cmake)")
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(link_folder ${link} LAUNCHER_FOLDER)
      if(link_folder AND NOT link_folder STREQUAL folder AND NOT link_folder IN_LIST uses)
        message(FATAL_ERROR
          "${target} (src/${folder}) links ${link} (src/${link_folder}), which it may not use")
      endif()
    endforeach()
  endforeach()
endfunction()
