# Shared compile settings, carried by an interface target instead of global flags.
add_library(varnoke_options INTERFACE)
target_compile_options(varnoke_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -ffp-contract=off>)
if(VARNOKE_SANITIZE)
  target_compile_options(varnoke_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(varnoke_options INTERFACE -fsanitize=address,undefined)
endif()

# varnoke_library(<name> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Sources are every .cpp under src/; public headers live under include/.
function(varnoke_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC varnoke_options ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# varnoke_tests(<library> [AREAS ...] [LIBS ...]): one test program per
# tests/*_test.cpp (or tests/<area>/*_test.cpp for each area given), so a
# suite builds and runs on its own.
function(varnoke_tests lib)
  if(NOT VARNOKE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "AREAS;LIBS" ${ARGN})
  if(ARG_AREAS)
    set(tests)
    foreach(area ${ARG_AREAS})
      file(GLOB area_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${area}/*_test.cpp)
      list(APPEND tests ${area_tests})
    endforeach()
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  endif()
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    set(exe ${lib}-${stem})
    add_executable(${exe} ${t})
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${exe} PRIVATE ${lib} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${exe} PRIVATE
      VARNOKE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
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
endfunction()
