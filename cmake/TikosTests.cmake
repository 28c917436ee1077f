# tikos_add_test(NAME LAYER core|helper|platform|ui SOURCES ...)
# Each test program gets its own private home and configuration folders, so ctest -j is safe,
# and window tests run on the offscreen platform.
function(tikos_add_test name)
  cmake_parse_arguments(T "" "LAYER" "SOURCES" ${ARGN})
  if(T_LAYER STREQUAL "ui")
    add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/gui_test_main.cpp)
  else()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(T_LAYER STREQUAL "core")
    # The rules need nothing but themselves.
    target_link_libraries(${name} PRIVATE tikos_core GTest::gtest)
  elseif(T_LAYER STREQUAL "helper")
    # The wake helper's rules, apart from the program.
    target_link_libraries(${name} PRIVATE tikos_wake_rules GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE tikos_test_support)
  endif()
  tikos_warnings(${name})
  set(home ${CMAKE_CURRENT_BINARY_DIR}/homes/${name})
  file(MAKE_DIRECTORY ${home}/.config ${home}/.local/share ${home}/tmp)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${home})
  set_tests_properties(${name} PROPERTIES TIMEOUT 240 ENVIRONMENT
    "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share;TMPDIR=${home}/tmp;QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1;http_proxy=http://127.0.0.1:9;HTTP_PROXY=http://127.0.0.1:9;ALL_PROXY=http://127.0.0.1:9")
endfunction()
