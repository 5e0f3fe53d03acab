# Checks that the layers point only downward: framework/core/ includes nothing of system/ or ui/,
# framework/system/ nothing of ui/, no room reaches into the folders built on the framework, and
# only framework/ reaches Qt.
# Run as: cmake -DSOURCE_DIR=<source folder> -P Layers.cmake
set(upper_folders pinyin commandset web components dialogs app)
list(JOIN upper_folders "/|" upper_pattern)
set(forbidden_core "framework/system/|framework/ui/|${upper_pattern}/|tests/|tools/")
set(forbidden_system "framework/ui/|${upper_pattern}/|tests/|tools/")
set(forbidden_ui "${upper_pattern}/|tests/|tools/")

set(violations "")
# Appends to violations each line of the folder's sources that matches the include pattern.
function(cf_check_includes folder pattern)
  file(GLOB files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  if(NOT files)
    message(FATAL_ERROR "${folder}/ holds no source: the layers have moved")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*${pattern}")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
      string(APPEND violations "\n  ${name}: ${line}")
    endforeach()
  endforeach()
  set(violations "${violations}" PARENT_SCOPE)
endfunction()

foreach(room core system ui)
  cf_check_includes(framework/${room} "\"(${forbidden_${room}})")
endforeach()
foreach(folder IN LISTS upper_folders)
  cf_check_includes(${folder} "<Q")
endforeach()
if(violations)
  message(FATAL_ERROR "includes against the layers:${violations}")
endif()
