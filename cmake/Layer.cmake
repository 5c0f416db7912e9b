# tabulon_layer(<name> [DEPS <targets...>])
# Makes the static library tabulon_<name> from every .cpp below the current folder
# (an interface library while the folder has no sources yet). Headers are included
# by their path from the project root: #include "jet/database.h".
function(tabulon_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(tabulon_${name} STATIC ${sources})
    target_include_directories(tabulon_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(tabulon_${name} PUBLIC ${L_DEPS})
  else()
    add_library(tabulon_${name} INTERFACE)
    target_include_directories(tabulon_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(tabulon_${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# tabulon_test(<name> DEPS <targets...> [SOURCES <glob>]) makes test_<name> from
# tests/<name>/*.cpp (or the files the glob names) and registers each test case with
# ctest. GTEST_SKIP reports as skipped, not passed.
function(tabulon_test name)
  cmake_parse_arguments(T "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES "${name}/*.cpp")
  endif()
  list(TRANSFORM T_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${T_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE tabulon_test_support ${T_DEPS} GTest::gtest_main)
  # The test programs only drive the libraries, which keep the build type's flags; light
  # optimisation and line tables halve their compile time.
  target_compile_options(test_${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1 -g1>)
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
      # One setting only: discovery writes a list property out element by element, so a
      # second "A=B" would become a property name. The source and build folders are
      # compiled into the test support library, and the window tests choose offscreen.
      ENVIRONMENT "TABULON_FIXTURES=${TABULON_FIXTURES}")
endfunction()
