# Shared build helpers.

# vorn_platform_library(<name> SOURCES ... [LIBS ...])
# A stand-in for an outside library: a shared library of its own, so that the
# host, the tests and every plug-in see one copy of its state.
function(vorn_platform_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# vorn_plugin(<name> SOURCES ... [LIBS ...])
# A plug-in: everything hidden but the entry points, which the sources mark
# with VORN_EXPORT. Members compiled in from static libraries stay local too.
function(vorn_plugin name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON PREFIX "lib")
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  # Every symbol resolved at link time, except in the fuzz build: clang leaves
  # the sanitizer runtime of a shared library to the executable that loads it.
  if(NOT VORN_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  # The carried members come first, so the plug-in uses its own copies.
  target_link_libraries(${name} PRIVATE vorncarried vorndictcarried ${A_LIBS} vorncommon)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# vorn_test(<name> SOURCES ... [LIBS ...])
# One GoogleTest binary, registered with CTest under its own name.
function(vorn_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE vorntestmain ${A_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()
