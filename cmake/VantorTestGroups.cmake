# Script mode, run after each build of a GoogleTest program (see VantorTests.cmake):
# writes OUTPUT, the ctest file registering one test per TEST or TEST_P of
# EXECUTABLE, all parameter cases of a TEST_P in that test's one run.
# Input: EXECUTABLE, TARGET, PREFIX, EXCLUDE (negative GoogleTest patterns),
# TIMEOUT (seconds for the listing), PROPERTIES (ctest properties, '|'-separated),
# EACH_CASE (true: a test for every parameter case instead).
cmake_minimum_required(VERSION 3.25)

set(filter_args)
if(EXCLUDE)
  set(filter_args "--gtest_filter=-${EXCLUDE}")
endif()
execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests ${filter_args}
                WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                TIMEOUT ${TIMEOUT} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# The listing: a suite a line ("AllLengths/StockhamAccuracy."), its tests
# indented below it ("  RandomDataWithinBound/len81  # GetParam() = 81").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(groups)
set(suite)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  ([^/ ]+)(/.*)?$")
    set(group "${suite}.${CMAKE_MATCH_1}")
    if(EACH_CASE)
      set(group "${group}${CMAKE_MATCH_2}")
      list(APPEND groups "${group}")
      set(pattern_${group} "${group}")
    elseif(NOT group IN_LIST groups)
      list(APPEND groups "${group}")
      if(CMAKE_MATCH_2)
        set(pattern_${group} "${group}/*")
      else()
        set(pattern_${group} "${group}")
      endif()
    endif()
  endif()
endforeach()

string(REPLACE "|" ";" properties "${PROPERTIES}")
set(property_text)
foreach(p IN LISTS properties)
  string(APPEND property_text " [==[${p}]==]")
endforeach()
get_filename_component(dir ${OUTPUT} DIRECTORY)
set(text "# Tests of ${TARGET}, written after its build by VantorTestGroups.cmake.\n")
foreach(group IN LISTS groups)
  set(filter "${pattern_${group}}")
  if(EXCLUDE)
    string(APPEND filter "-${EXCLUDE}")
  endif()
  set(name "${PREFIX}${group}")
  string(APPEND text "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
                     "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==]${property_text})\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
