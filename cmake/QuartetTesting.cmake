# quartet_unit_test(NAME SOURCES src... LIBS lib...): one GoogleTest program, its tests run by CTest.
function(quartet_unit_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QUARTET_SOURCE_DIR=${CMAKE_SOURCE_DIR};QUARTET_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

# quartet_fuzz_target(NAME SOURCES src... LIBS lib... CORPUS dir): a libFuzzer target, built in
# the sanitizer build only, whose committed seed corpus CTest replays.
function(quartet_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    if(NOT QUARTET_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} quartet_fuzz_support)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_test(NAME fuzz.${name} COMMAND ${name} -runs=0 ${ARG_CORPUS})
endfunction()

# quartet_benchmark(NAME SOURCES src... LIBS lib...): a Google Benchmark program for scripts/bench.sh.
function(quartet_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT benchmark_FOUND OR QUARTET_SANITIZE)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

include(GoogleTest)
