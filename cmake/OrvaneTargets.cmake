# Helpers shared by every module's CMakeLists.txt.

# Warnings for our own code only (third-party headers come in as system headers).
function(orvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
                         -Wno-missing-field-initializers)
  # g++ 12 reports -Wrestrict and -Wstringop-overflow inside libstdc++'s own string code at -O3
  # (a false positive of its inliner); they are not about our code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wshadow=local -Wno-restrict -Wno-stringop-overflow)
  endif()
  if(ORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orvane_library(name SOURCES ... [DEPS ...] [QT])
# A core module: a static library under src/, never linked against Qt unless QT is given
# (only the windows modules pass QT).
function(orvane_library name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  orvane_warnings(${name})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# orvane_test(name SOURCES ... [DEPS ...] [GUI] [OWN_MAIN] [TIMEOUT s] [LABELS ...])
# One test executable, its cases registered with CTest one by one. OWN_MAIN: the sources
# bring their own main() (a GUI test that needs a QApplication).
function(orvane_test name)
  cmake_parse_arguments(ARG "GUI;OWN_MAIN" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orvane_test_support GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  orvane_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Test discovery passes one environment variable only (a list would be split up).
  set(env "QT_QPA_PLATFORM=offscreen")
  target_compile_definitions(${name} PRIVATE ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_GUI)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # The journal of administrative actions that the tests' changes write goes to the build
    # tree, never to the account's own (a test of the journal gives its own directory).
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}"
               ENVIRONMENT_MODIFICATION "XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-state"
               LABELS "${ARG_LABELS}")
endfunction()
