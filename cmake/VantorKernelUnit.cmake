# Building a kernel-bearing source unit: compile it, pack its code container from
# the compiled object, compile the unit's registration glue, and add both objects
# to the library, in call order (the library's initialisers run in that order).

# Flags of all device-library code; kernel code also gets -ffp-contract=off so
# that every variant of a kernel computes bit for bit the same results. The log
# stream's inline parts, which any unit of misc may emit, are shared with the
# host library's copies: -fno-gnu-unique keeps their per-thread objects weak (a
# unique binding would pin misc in memory), -fno-sized-deallocation makes the
# deleting destructor free with the plain operator delete, as the host's does.
# Thread-safe statics stay on and nothing links with -Bsymbolic.
add_library(vantor_device_options INTERFACE)
target_include_directories(vantor_device_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
target_compile_options(vantor_device_options INTERFACE
  -fvisibility=hidden -fvisibility-inlines-hidden -ffp-contract=off -fno-gnu-unique -fno-sized-deallocation)

set(VANTOR_PACKER ${PROJECT_SOURCE_DIR}/tools/pack.py)
include(${PROJECT_SOURCE_DIR}/tools/ContainerLibrary.cmake)
file(GLOB VANTOR_PACKER_DEPS ${PROJECT_SOURCE_DIR}/tools/*.py ${PROJECT_SOURCE_DIR}/tools/tuvexpack/*.py)

# vantor_kernel_unit(LIBRARY <shared library target> NAME <unit name> SOURCE <files...>
#                    [EXPECT <file listing the expected device names, one a line>])
# A unit given several files is compiled in parts, in parallel, and packed into
# one code container, its kernels registered in the order of the files.
function(vantor_kernel_unit)
  cmake_parse_arguments(U "" "LIBRARY;NAME;EXPECT" "SOURCE" ${ARGN})
  set(kernels ${U_LIBRARY}.${U_NAME})
  set(glue_target ${U_LIBRARY}.${U_NAME}.glue)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${U_LIBRARY}.units)
  set(glue ${dir}/${U_NAME}.glue.s)
  set(bundle ${dir}/${U_NAME}.bundle)

  add_library(${kernels} OBJECT ${U_SOURCE})
  target_link_libraries(${kernels} PRIVATE vantor_device_options)

  set(expect_args)
  set(expect_deps)
  if(U_EXPECT)
    set(expect_args --expect ${U_EXPECT})
    set(expect_deps ${U_EXPECT})
  endif()
  add_custom_command(
    OUTPUT ${glue} ${bundle}
    COMMAND ${VANTOR_PYTHON} ${VANTOR_PACKER} --unit ${U_NAME} --object $<TARGET_OBJECTS:${kernels}>
            --glue ${glue} --bundle ${bundle} ${expect_args}
    DEPENDS ${kernels} $<TARGET_OBJECTS:${kernels}> ${VANTOR_PACKER_DEPS} ${expect_deps}
    COMMENT "Packing code container of ${U_NAME}"
    COMMAND_EXPAND_LISTS VERBATIM)

  add_library(${glue_target} OBJECT ${glue})
  target_link_libraries(${glue_target} PRIVATE vantor_device_options)
  set_source_files_properties(${glue} PROPERTIES OBJECT_DEPENDS ${bundle})

  target_sources(${U_LIBRARY} PRIVATE $<TARGET_OBJECTS:${kernels}> $<TARGET_OBJECTS:${glue_target}>)
  get_property(packed GLOBAL PROPERTY VANTOR_KERNEL_UNITS_${U_LIBRARY})
  if(NOT packed)
    vantor_container_library(${U_LIBRARY})
  endif()
  set_property(GLOBAL APPEND PROPERTY VANTOR_KERNEL_UNITS_${U_LIBRARY} ${U_NAME})
endfunction()

# A source unit without kernels: compiled into the library as it is.
function(vantor_plain_unit)
  cmake_parse_arguments(U "" "LIBRARY;NAME;SOURCE" "" ${ARGN})
  set(target ${U_LIBRARY}.${U_NAME})
  add_library(${target} OBJECT ${U_SOURCE})
  target_link_libraries(${target} PRIVATE vantor_device_options)
  target_sources(${U_LIBRARY} PRIVATE $<TARGET_OBJECTS:${target}>)
endfunction()
