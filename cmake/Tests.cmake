# One test executable per source folder: tests/<folder>/*.cpp and the tests of a folder's rooms,
# tests/<folder>/<room>/*_test.cpp, labelled with the folder's name.
function(cf_add_folder_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/${folder}/*/*_test.cpp)
  if(NOT sources OR NOT TARGET cf_${folder})
    return()
  endif()
  if(DEFINED cf_test_filter_${folder})
    cf_sources_for_test_filter(sources "${cf_test_filter_${folder}}" ${sources})
  endif()
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE cf_${folder} cf_test_support cf_test_main ${ARGN})
  target_compile_definitions(test_${folder} PRIVATE CF_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  cf_precompile_headers(test_${folder} <gtest/gtest.h>)
  set_property(GLOBAL APPEND PROPERTY CF_TEST_PROGRAMS test_${folder})
  # Once in the order the tests are written, once shuffled: a test that depends on what an
  # earlier one left behind fails there. The seed is printed ("Randomizing tests' orders with a
  # seed of N"); --gtest_random_seed=N replays the order.
  add_test(NAME ${folder} COMMAND test_${folder})
  add_test(NAME ${folder}_shuffled COMMAND test_${folder} --gtest_shuffle)
  set_tests_properties(${folder} PROPERTIES LABELS ${folder})
  set_tests_properties(${folder}_shuffled PROPERTIES LABELS "${folder};shuffled")
  set_tests_properties(${folder} ${folder}_shuffled PROPERTIES
    TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;CF_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# The test files among the given ones that hold a test the GoogleTest filter can select: a file is
# kept when one of its suites (TEST(Suite, ...), or "Prefix/Suite" for a parameterised one) matches
# the suite part of a positive pattern. Files without tests (helpers) are always kept; a filter
# whose positive part is "*" keeps every file. Keeping a file too many costs only compile time.
function(cf_sources_for_test_filter out filter)
  string(REGEX REPLACE ":-.*$|^-.*$" "" positive "${filter}")
  if(positive STREQUAL "" OR positive MATCHES "(^|:)\\*(:|$)")
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  # One expression for the suite parts of all patterns: "PeReader*:Text.*" -> ^(PeReader.*|Text)$
  string(REGEX REPLACE "\\.[^:]*" "" suites_wanted "${positive}")
  string(REPLACE "*" ".*" suites_wanted "${suites_wanted}")
  string(REPLACE "?" "." suites_wanted "${suites_wanted}")
  string(REPLACE ":" "|" suites_wanted "${suites_wanted}")
  set(kept)
  foreach(source ${ARGN})
    # A test added to a file changes which files a sanitizer build needs.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\\(")
    if(NOT lines)
      list(APPEND kept ${source})
      continue()
    endif()
    foreach(line ${lines})
      if(line MATCHES "^INSTANTIATE[A-Z_]*\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+)")
        set(suite "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      elseif(line MATCHES "^[A-Z_]+\\( *([A-Za-z0-9_]+)")
        set(suite "${CMAKE_MATCH_1}")
      else()
        continue()
      endif()
      if(suite MATCHES "^(${suites_wanted})$")
        list(APPEND kept ${source})
        break()
      endif()
    endforeach()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()
