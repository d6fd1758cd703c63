include(GoogleTest)

# qevo_add_test(NAME SOURCES... LIBS... [ENV vars...] [TIMEOUT seconds] [WHOLE]): a GoogleTest
# executable whose cases are each a CTest test of their own, named NAME.Suite.Case and labelled
# NAME (`ctest -L NAME` runs one executable). TIMEOUT bounds each case: 60 s by default, several
# times the slowest case of a fast suite under `ctest -j8`; the suites paced by the emulated
# line give more. WHOLE keeps the executable as one test, for suites that share costly set-up
# across their cases. Every test links the fixture that starts each case on a fresh run
# (tests/support/fresh_run_state.h).
#
# Cases are listed when ctest starts (PRE_TEST), not after the link: a build whose executables
# cannot run on the build host (a cross build, a sanitizer runtime that is not there yet) still
# builds; a listing that fails makes ctest report the error and end with a failure.
function(qevo_add_test name)
  cmake_parse_arguments(T "WHOLE" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE qevo_options GTest::gtest GTest::gmock GTest::gtest_main
                        qevo_test_run_state ${T_LIBS})
  set(env "QT_QPA_PLATFORM=offscreen;QEVO_BUILD_DIR=${CMAKE_BINARY_DIR};QEVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${T_ENV}")
  if(T_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${T_TIMEOUT} LABELS ${name})
    return()
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_LIST ${name}_CASES
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60)
  # The listing above defines ${name}_CASES when ctest reads the directory; this file, read
  # after it, gives every case the executable's environment, time limit and label. A bracket
  # argument keeps the environment one list, as one set_tests_properties call would.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${name}_case_properties.cmake")
  file(GENERATE OUTPUT "${props}" CONTENT
"if(${name}_CASES)
  set_tests_properties(\${${name}_CASES} PROPERTIES
    ENVIRONMENT [==[${env}]==]
    TIMEOUT ${T_TIMEOUT}
    LABELS ${name})
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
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
