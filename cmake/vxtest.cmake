# Helpers for registering tests in the native tree.

# vx_wine_test(NAME name COMMAND cmd... [LABELS l...] [LOCK] [TIMEOUT s])
# A test that runs against the Wine bench. The bench (prefix, Xvfb, wineserver)
# is started once per ctest run by the fixture test "wine_bench_start".
# LOCK serialises the test with every other LOCK test: use it for tests that
# look at windows on the desktop or start the single-instance runner.
function(vx_wine_test)
  cmake_parse_arguments(T "LOCK" "NAME;TIMEOUT" "COMMAND;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${VX_BENCH} exec ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "wine;${T_LABELS}"
    FIXTURES_REQUIRED wine_bench
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "VX_BENCH_DIR=${VX_BENCH_DIR};VX_WIN64_BIN=${VX_WIN64_BIN};VX_WIN32_BIN=${VX_WIN32_BIN};VX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  if(T_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endfunction()

# vx_fuzz_target(name sources...): a libFuzzer target of the native tree,
# made only when VX_FUZZ is on; tests/fuzz/run finds it by its fuzz_ name.
# The ctest entry fuzz.NAME runs it once on each input of its corpus folder
# (corpus/ beside the CMakeLists.txt that makes it), so a find kept there
# stays fixed.
function(vx_fuzz_target name)
  if(VX_NATIVE AND VX_FUZZ)
    add_executable(${name} ${ARGN})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
    file(GLOB _inputs ${_corpus}/*)
    if(NOT _inputs)
      message(FATAL_ERROR "${name}: no inputs in ${_corpus}")
    endif()
    # The folder, read when the test runs (a fuzzing run beside it may have
    # replaced inputs by smaller ones); with -runs=0 libFuzzer runs each
    # input once and adds nothing to it.
    add_test(NAME fuzz.${name} COMMAND ${name} -runs=0 ${_corpus})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "unit;fuzz")
  endif()
endfunction()

# vx_hwinfo_decode_test(label sources...): a native GoogleTest program
# LABEL_decode_test of the hardware library's portable decoders, from
# LABEL_decode_test.cpp and the hwinfo sources named (relative to hwinfo/),
# labelled unit, hwinfo and LABEL.
function(vx_hwinfo_decode_test label)
  if(VX_NATIVE)
    find_package(GTest REQUIRED)
    set(name ${label}_decode_test)
    list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/hwinfo/)
    add_executable(${name} ${name}.cpp ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/hwinfo)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "unit;hwinfo;${label}")
  endif()
endfunction()
