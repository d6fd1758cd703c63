# qevo_add_test(NAME SOURCES... LIBS...): one GoogleTest executable run as one CTest test.
function(qevo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qevo_options GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QEVO_BUILD_DIR=${CMAKE_BINARY_DIR};QEVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}"
    TIMEOUT 600)
endfunction()

# qevo_add_fuzzer(NAME SOURCES... LIBS... CORPUS dir): a libFuzzer harness when QEVO_FUZZ is on,
# and always a test that feeds the harness every file of its seed corpus.
function(qevo_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_corpus ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus_driver.cpp)
  target_link_libraries(${name}_corpus PRIVATE qevo_options ${F_LIBS})
  add_test(NAME ${name}_corpus COMMAND ${name}_corpus ${F_CORPUS})
  if(QEVO_FUZZ)
    set_property(GLOBAL APPEND PROPERTY QEVO_FUZZERS "${name}|${F_CORPUS}")
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE qevo_options ${F_LIBS})
  endif()
endfunction()
