# Fuzz targets: fuzz/<name>/target.cpp defines LLVMFuzzerTestOneInput and
# fuzz/<name>/corpus/ keeps the inputs found so far (crashes included).
#
# Every build with tests runs the kept corpus through the target as a CTest
# test (fuzz_<name>_corpus, any compiler). With -DBUILD_FUZZERS=ON and clang the
# libFuzzer program fuzz_<name> is built as well; scripts/run-fuzz.sh runs it.
function(add_fuzz_target name)
  cmake_parse_arguments(ARG "" "LABEL" "LINKS;SOURCES" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "add_fuzz_target(${name}) needs a LABEL")
  endif()
  set(sources ${CMAKE_CURRENT_SOURCE_DIR}/target.cpp ${ARG_SOURCES})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(BUILD_TESTS)
    add_executable(fuzz_${name}_corpus ${sources} ${PROJECT_SOURCE_DIR}/fuzz/CorpusRunner.cpp)
    target_link_libraries(fuzz_${name}_corpus PRIVATE ${ARG_LINKS})
    target_include_directories(fuzz_${name}_corpus PRIVATE ${PROJECT_SOURCE_DIR})
    add_test(NAME fuzz_${name}_corpus COMMAND fuzz_${name}_corpus ${corpus})
    set_tests_properties(fuzz_${name}_corpus PROPERTIES LABELS "${ARG_LABEL};fuzz")
  endif()
  if(BUILD_FUZZERS)
    add_executable(fuzz_${name} ${sources})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LINKS})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
