# One static library per subsystem folder. Sources are picked up by glob so
# adding a file needs no build change; a folder's main.cpp belongs to its
# program, not to its library. A folder without sources yet is an interface
# library so that dependents can already link it. RECURSE also takes in the
# sources of every sub-folder (a library whose files are grouped by role).
function(add_subsystem target)
  cmake_parse_arguments(ARG "RECURSE" "" "LINKS" ${ARGN})
  if(ARG_RECURSE)
    set(glob GLOB_RECURSE)
  else()
    set(glob GLOB)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

# One GoogleTest executable per test folder, with the shared Qt-aware main.
# LABEL is the subsystem the tests belong to (values, framework, datasets,
# network, vudi, impute, standins); ctest -L selects by it.
# PROGRAMS names executables the tests start; each gets a <NAME>_PATH define.
function(add_subsystem_tests target)
  cmake_parse_arguments(ARG "" "LABEL" "LINKS;PROGRAMS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "add_subsystem_tests(${target}) needs a LABEL")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE test_support ${ARG_LINKS} GTest::gtest)
  foreach(program ${ARG_PROGRAMS})
    add_dependencies(${target} ${program})
    string(TOUPPER ${program} name)
    target_compile_definitions(${target} PRIVATE ${name}_PATH="$<TARGET_FILE:${program}>")
  endforeach()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ${ARG_LABEL})
endfunction()
