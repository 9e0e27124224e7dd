# Adds every subdirectory of the current source directory that has a CMakeLists.txt.
function(vad_add_child_dirs)
  file(GLOB children LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# Seconds one test may run before ctest ends it: several tests fork a recorder
# and talk to it by signals, and a lost signal must fail the test, not hang the suite.
set(VAD_TEST_TIMEOUT 300 CACHE STRING "ctest timeout of every test, in seconds")

# vad_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [TIMEOUT <seconds>]
#              [PROPERTIES <property> <value>...])
# One GoogleTest executable, registered in ctest test by test; TIMEOUT gives
# each of its tests a shorter ctest timeout than VAD_TEST_TIMEOUT; PROPERTIES
# are more ctest properties of each of its tests (not ENVIRONMENT: that one
# is set here, ENVIRONMENT_MODIFICATION adds to it).
function(vad_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vad_testsupport GTest::gtest_main vad_warnings)
  set(timeout ${VAD_TEST_TIMEOUT})
  if(T_TIMEOUT)
    set(timeout ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${T_NAME}." DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VAD_BIN_DIR=${PROJECT_BINARY_DIR}/bin"
                                  TIMEOUT ${timeout} ${T_PROPERTIES})
endfunction()

# vad_add_tests_in_dir(<prefix> [LIBS <libs...>] [INCLUDES <dirs...>]
#                      [TIMEOUT <seconds> TIMEOUT_TESTS <stems...>]
#                      [PROPERTIES <property> <value>...])
# One test executable <prefix>_<stem> per test_*.cpp file of the current
# directory, each linking LIBS and seeing the headers of INCLUDES; the files
# named in TIMEOUT_TESTS (stems) get the ctest timeout TIMEOUT; PROPERTIES go
# to every test (vad_add_test).
function(vad_add_tests_in_dir prefix)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;INCLUDES;TIMEOUT_TESTS;PROPERTIES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp")
  foreach(t IN LISTS tests)
    get_filename_component(stem "${t}" NAME_WE)
    set(timeout "")
    if(stem IN_LIST T_TIMEOUT_TESTS)
      set(timeout TIMEOUT ${T_TIMEOUT})
    endif()
    set(properties "")
    if(T_PROPERTIES)
      set(properties PROPERTIES ${T_PROPERTIES})
    endif()
    vad_add_test(NAME ${prefix}_${stem} SOURCES "${t}" LIBS ${T_LIBS} ${timeout} ${properties})
    if(T_INCLUDES)
      target_include_directories(${prefix}_${stem} PRIVATE ${T_INCLUDES})
    endif()
  endforeach()
endfunction()

# vad_program_tests(<prefix> RUNS <targets...> [TESTS <stems...>])
# Tests of vad_add_tests_in_dir(<prefix>) that run built programs: each test
# named in TESTS (default: every test_*_cli*.cpp of the current directory) is
# built after the targets of RUNS, so ctest never runs one against a missing or
# stale binary. A name in RUNS that is no target stops the configuration.
function(vad_program_tests prefix)
  cmake_parse_arguments(T "" "" "RUNS;TESTS" ${ARGN})
  if(NOT T_RUNS)
    message(FATAL_ERROR "vad_program_tests(${prefix}): no RUNS given")
  endif()
  set(stems ${T_TESTS})
  if(NOT stems)
    file(GLOB cli CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/test_*_cli*.cpp")
    foreach(t IN LISTS cli)
      get_filename_component(stem "${t}" NAME_WE)
      list(APPEND stems ${stem})
    endforeach()
  endif()
  if(NOT stems)
    message(FATAL_ERROR "vad_program_tests(${prefix}): no test in ${CMAKE_CURRENT_SOURCE_DIR} runs a program")
  endif()
  foreach(stem IN LISTS stems)
    if(NOT TARGET ${prefix}_${stem})
      message(FATAL_ERROR "vad_program_tests(${prefix}): no test target ${prefix}_${stem}")
    endif()
    foreach(program IN LISTS T_RUNS)
      if(NOT TARGET ${program})
        message(FATAL_ERROR "vad_program_tests(${prefix}): ${program} is not a target")
      endif()
    endforeach()
    add_dependencies(${prefix}_${stem} ${T_RUNS})
  endforeach()
endfunction()

# vad_add_program(<name> [LIBS <libs...>]): programs/<name>/main.cpp becomes bin/<name>;
# every other .cpp of the directory goes into the library <name>_lib that tests link.
function(vad_add_program name)
  cmake_parse_arguments(P "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name}_lib STATIC ${srcs})
  else()
    add_library(${name}_lib INTERFACE)
  endif()
  if(srcs)
    target_include_directories(${name}_lib PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name}_lib PUBLIC ${P_LIBS} PRIVATE vad_warnings)
  else()
    target_include_directories(${name}_lib INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${name}_lib INTERFACE ${P_LIBS})
  endif()
  add_executable(${name} main.cpp)
  # every main installs the FATAL line for memory exhaustion (dbg_mess.h); every
  # program starts with its standard streams open (vad_std_fds)
  target_link_libraries(${name} PRIVATE ${name}_lib vad_base vad_std_fds vad_warnings)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endfunction()
