# Registering a GoogleTest program with ctest: one ctest test per test of the
# program (its TEST or TEST_P), running every parameter case of that test in one
# process. A process per parameter case would spend most of the suite's time
# starting processes: each loads the three device libraries with their
# thousands of kernels, which is slow, above all under the sanitizers. The
# cases keep their readable names in the program's output ("[  FAILED  ]
# AllLengths/StockhamAccuracy.RandomDataWithinBound/len81").
include_guard(GLOBAL)

# Cases to leave out of every program (a GoogleTest filter of negative patterns
# such as "*Container*:*block1024*"), for builds in which some cases cannot run.
set(VANTOR_TEST_EXCLUDE "" CACHE STRING "GoogleTest patterns of test cases not to register with ctest")
set(_vantor_test_groups_script ${CMAKE_CURRENT_LIST_DIR}/VantorTestGroups.cmake)

# vantor_discover_tests(<target> [EACH_CASE] [TEST_PREFIX <prefix>] [DISCOVERY_TIMEOUT <seconds>]
#                       [PROPERTIES <name> <value>...])
# Lists the program's tests after each build of it and registers them, named
# <prefix><suite>.<test>, with the given ctest properties. EACH_CASE: every
# parameter case in a process of its own, named <prefix><suite>.<test>/<case>,
# for programs whose cases change the process for the cases after them (a case
# that loads a library and keeps it loaded, for example).
function(vantor_discover_tests target)
  cmake_parse_arguments(D "EACH_CASE" "TEST_PREFIX;DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
  if(NOT D_DISCOVERY_TIMEOUT)
    set(D_DISCOVERY_TIMEOUT 30)
  endif()
  string(REPLACE ";" "|" properties "${D_PROPERTIES}")
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(tests_file ${dir}/${target}_tests.cmake)
  set(include_file ${dir}/${target}_include.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D "EXECUTABLE=$<TARGET_FILE:${target}>" -D "TARGET=${target}"
            -D "PREFIX=${D_TEST_PREFIX}" -D "EXCLUDE=${VANTOR_TEST_EXCLUDE}" -D "TIMEOUT=${D_DISCOVERY_TIMEOUT}" -D "EACH_CASE=${D_EACH_CASE}"
            -D "PROPERTIES=${properties}" -D "OUTPUT=${tests_file}" -P ${_vantor_test_groups_script}
    VERBATIM)
  file(WRITE ${include_file}
       "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nelse()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
