# One test executable per source folder: tests/<folder>/*_test.cpp, labelled with the folder's name.
function(cf_add_folder_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources OR NOT TARGET cf_${folder})
    return()
  endif()
  add_executable(test_${folder} ${sources})
  target_link_libraries(test_${folder} PRIVATE cf_${folder} cf_test_support cf_test_main ${ARGN})
  target_compile_definitions(test_${folder} PRIVATE CF_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  add_test(NAME ${folder} COMMAND test_${folder})
  set_tests_properties(${folder} PROPERTIES
    LABELS ${folder}
    TIMEOUT 900
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_ENABLE_HIGHDPI_SCALING=0;CF_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
