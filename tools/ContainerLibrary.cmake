# Link-time finishing of a library that carries code containers, set up by
# vantor_kernel_unit for the library's first kernel unit: the kernel records are
# dropped from the link, and after the link the bundle addresses that the linker
# wrote into the wrappers are cleared (the loader takes them from the wrappers'
# relative relocations).
set(VANTOR_CONTAINER_TOOLS ${CMAKE_CURRENT_LIST_DIR})

function(_vantor_finish_container_link lib)
  add_custom_command(TARGET ${lib} POST_BUILD
    COMMAND ${VANTOR_PYTHON} ${VANTOR_CONTAINER_TOOLS}/finish_library.py $<TARGET_FILE:${lib}>
    VERBATIM)
endfunction()

# The library must be made in the current directory or in one still being read
# (an ancestor): its post-link step is added there once that directory is read.
function(vantor_container_library lib)
  set(script ${VANTOR_CONTAINER_TOOLS}/drop_kernel_records.ld)
  target_link_options(${lib} PRIVATE "LINKER:-T,${script}")
  set_property(TARGET ${lib} APPEND PROPERTY LINK_DEPENDS ${script})
  get_target_property(dir ${lib} SOURCE_DIR)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${dir}]] CALL _vantor_finish_container_link [[${lib}]])")
endfunction()
