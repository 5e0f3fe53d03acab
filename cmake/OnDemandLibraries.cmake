# Checks that the launcher's executable does not name libcurl, libarchive or librsvg (nor cairo or
# GLib's object and stream libraries) among the libraries loaded at its start: it opens them when
# first needed, and a start that fetches, unpacks and draws nothing must not pay for them.
# Run as: cmake -DEXECUTABLE=<launcher> -P OnDemandLibraries.cmake
execute_process(COMMAND readelf -d ${EXECUTABLE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "readelf could not read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "${EXECUTABLE} names no libraries at all: not the launcher's executable?")
endif()
set(loaded_at_start "")
foreach(line IN LISTS needed)
  if(line MATCHES "lib(curl|archive|rsvg|cairo|gio-|gobject-)")
    string(APPEND loaded_at_start "\n  ${line}")
  endif()
endforeach()
if(loaded_at_start)
  message(FATAL_ERROR "the launcher loads at its start what it should open on first use:${loaded_at_start}")
endif()
