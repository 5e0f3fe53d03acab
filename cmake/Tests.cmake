# One test executable per source folder: tests/<folder>/*.cpp and the tests of a folder's rooms,
# tests/<folder>/<room>/*_test.cpp, labelled with the folder's name.
function(cf_add_folder_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/${folder}/*/*_test.cpp)
  if(NOT sources OR NOT TARGET cf_${folder})
    return()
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
