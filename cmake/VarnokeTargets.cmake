# Shared compile settings, carried by an interface target instead of global flags.
add_library(varnoke_options INTERFACE)
target_compile_options(varnoke_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -ffp-contract=off>)
if(VARNOKE_SANITIZE)
  # -g1 keeps the line tables the sanitizers' stack traces need (file and
  # line of each frame); the full debug information adds about a third to
  # this tree's compile time and more than doubles what its links read.
  # -O1 is the level the sanitizers are meant for: their reports stay exact
  # and the tree compiles markedly faster than at -O2.
  target_compile_options(varnoke_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1 -O1)
  target_link_options(varnoke_options INTERFACE -fsanitize=address,undefined)
endif()

# Standard headers that most of the libraries' units parse, precompiled once
# per library (with its own common headers) instead of once per file.
set(VARNOKE_LIB_PCH
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <limits>
  <memory> <optional> <string> <string_view> <utility> <variant> <vector>)

# varnoke_library(<name> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [PCH ...])
# Sources are every .cpp under src/; public headers live under include/. PCH
# adds headers to the precompiled set.
function(varnoke_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS;PCH" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC varnoke_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_precompile_headers(${name} PRIVATE ${VARNOKE_LIB_PCH} ${ARG_PCH})
endfunction()

# What the test programs' own sources add to the shared settings. Their long
# test bodies cost the optimiser most of a tree's build time and gain the run
# next to nothing, so they are not optimised; the libraries and the program
# they test keep the tree's optimisation, and without -ffast-math the results
# do not change with it. (The precompiled headers are built with the same
# flags, so they still apply.)
add_library(varnoke_test_options INTERFACE)
target_compile_options(varnoke_test_options INTERFACE -O0)
# The test programs link with gold where the toolchain has it: their links
# read every static library and take the default linker about twice as long.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=gold VARNOKE_HAVE_GOLD)
if(VARNOKE_HAVE_GOLD)
  target_link_options(varnoke_test_options INTERFACE -fuse-ld=gold)
endif()

# Headers that nearly every test unit parses; compiled once per test program
# (and once for all the app's areas) instead of once per file.
set(VARNOKE_TEST_PCH
  <gtest/gtest.h> <algorithm> <array> <chrono> <cmath> <cstdint> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <memory> <optional> <random> <string>
  <string_view> <thread> <vector>)

# varnoke_fixed_address(<test program>): CTest starts a test program once per
# test, and a position-independent one first relocates every pointer in its
# data (about a million in the sanitizer tree), a fifth of each start. Test
# programs are never installed, so they give up address randomisation; the
# program itself keeps it.
function(varnoke_fixed_address exe)
  set_target_properties(${exe} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()

# varnoke_tests(<library> [AREAS ...] [LIBS ...] [PCH ...]): every
# tests/*_test.cpp joins one test program, or with AREAS one program per area
# from tests/<area>/*_test.cpp, so the static libraries are linked a few times
# instead of once per file. CTest still lists each test by name. PCH adds
# headers to the precompiled set. Each program compiles as one unit: unoptimised
# test code costs mostly the templates every file instantiates again, so a
# program's files share one copy (the helpers in their anonymous namespaces
# must not share a name). A file marked SKIP_UNITY_BUILD_INCLUSION compiles on
# its own.
function(varnoke_tests lib)
  if(NOT VARNOKE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "AREAS;LIBS;PCH" ${ARGN})
  set(programs)
  if(ARG_AREAS)
    foreach(area ${ARG_AREAS})
      file(GLOB area_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${area}/*_test.cpp)
      if(area_tests)
        set(exe ${lib}-${area}-tests)
        set(${exe}_srcs ${area_tests})
        list(APPEND programs ${exe})
      endif()
    endforeach()
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
    if(tests)
      set(exe ${lib}-tests)
      set(${exe}_srcs ${tests})
      list(APPEND programs ${exe})
    endif()
  endif()
  set(pch_owner)
  list(LENGTH programs program_count)
  foreach(exe ${programs})
    add_executable(${exe} ${${exe}_srcs})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_LIBS} varnoke_test_options GTest::gtest GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      VARNOKE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    varnoke_fixed_address(${exe})
    # Whatever reads a PDF through the library runs the worker process.
    if(TARGET varnoke-pdf-worker)
      add_dependencies(${exe} varnoke-pdf-worker)
    endif()
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # A precompiled header pays only where several units read it: the area
    # programs share one, and a lone program compiled as one unit parses its
    # headers once anyway.
    set(units 1)
    foreach(src ${${exe}_srcs})
      get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
      if(alone)
        math(EXPR units "${units} + 1")
      endif()
    endforeach()
    if(pch_owner)
      target_precompile_headers(${exe} REUSE_FROM ${pch_owner})
    elseif(program_count GREATER 1 OR units GREATER 1)
      target_precompile_headers(${exe} PRIVATE ${VARNOKE_TEST_PCH} ${ARG_PCH})
      set(pch_owner ${exe})
    endif()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${lib})
  endforeach()
endfunction()

# varnoke_embed(<target> <file> <symbol>): compiles the file's bytes into the
# target as `std::string_view varnoke::<symbol>()`, regenerated when it changes.
function(varnoke_embed target input symbol)
  get_filename_component(abs ${input} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${abs} ${PROJECT_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${input}")
  target_sources(${target} PRIVATE ${out})
  # A byte table needs no headers.
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
