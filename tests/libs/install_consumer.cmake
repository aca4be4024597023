# Installs the build into a fresh prefix, checks what the prefix holds, builds
# the consumer program against it with find_package and runs it.
# -D arguments: BUILD_DIR, SOURCE_DIR, WORK_DIR, LIBDIR (the install's library
# directory), GENERATOR, CXX, RUNTIME and HOST_LIBRARY (the stand-ins' files).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# The deliverables, the pool's header and what it includes, the package file:
# nothing else (no stand-in, no test, no tool).
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
set(expected
    include/vantor-device/launch/enums.h
    include/vantor-device/launch/types.h
    include/vantor-device/pool/function_pool.h
    ${LIBDIR}/cmake/vantor-device/vantor-device-config.cmake)
foreach(library single double misc)
  list(APPEND expected ${LIBDIR}/libvantor-device-${library}.so ${LIBDIR}/libvantor-device-${library}.so.0)
endforeach()
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "the install holds\n  ${installed}\nnot\n  ${expected}")
endif()
foreach(library single double misc)
  if(NOT IS_SYMLINK ${prefix}/${LIBDIR}/libvantor-device-${library}.so)
    message(FATAL_ERROR "libvantor-device-${library}.so is no link to the library")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/libs/consumer -B ${WORK_DIR}/consumer
                        -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
                        -DCMAKE_PREFIX_PATH=${prefix} -DVANTOR_SOURCE_DIR=${SOURCE_DIR}
                        -DVANTOR_RUNTIME=${RUNTIME} -DVANTOR_HOST_LIBRARY=${HOST_LIBRARY}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/consumer OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${WORK_DIR}/consumer/consumer COMMAND_ERROR_IS_FATAL ANY)
# The install holds copies of the libraries: no need to keep them once passed.
file(REMOVE_RECURSE ${WORK_DIR})
