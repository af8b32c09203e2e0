# ThreadSanitizer build. Every program and shared library gets
# __tsan_default_suppressions with the text of cmake/tsan-suppressions.txt, so
# a plain run or ctest of this build uses the suppressions; the project's own
# hand-offs are annotated in the code (annotations/ThreadHandOff.h).
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
# From -O1 on, GCC deletes the stores to a file-local static that nothing
# reads, and with them any race on it: a field two threads only write would
# go unseen. Keep them (a small loss of speed, in this build only).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fno-ipa-reference-addressable TSAN_KEEP_WRITE_ONLY_STATICS)
if(TSAN_KEEP_WRITE_ONLY_STATICS)
  add_compile_options(-fno-ipa-reference-addressable)
endif()
# A memset or memcpy of a constant size is expanded into plain stores that
# the sanitizer does not see; as calls they reach its interceptors. (The
# byte fills libstdc++ writes as __builtin_memset still are expanded.)
add_compile_options(-fno-builtin-memset -fno-builtin-memcpy -fno-builtin-memmove)
add_link_options(-fsanitize=thread)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tsan-suppressions.txt)
file(READ ${CMAKE_CURRENT_LIST_DIR}/tsan-suppressions.txt TSAN_SUPPRESSIONS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/TsanDefaults.cpp.in ${CMAKE_BINARY_DIR}/TsanDefaults.cpp @ONLY)
add_library(tsan_defaults OBJECT ${CMAKE_BINARY_DIR}/TsanDefaults.cpp)
# Linked as an object into each program and shared library (an archive
# member would lose to the runtime's own weak definition), and into no
# static library, so no program gets it twice.
link_libraries($<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,STATIC_LIBRARY>>:tsan_defaults>)
