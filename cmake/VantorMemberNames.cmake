# The device names of a member of the Stockham launch shape, mangled from the
# parameter lists the shape gives: the 32 instantiations of its four kernel
# templates (callbacks only on the interleaved layouts). Handed to the packer,
# which compares them with what a unit compiled.
include_guard(GLOBAL)

# vantor_member_device_names(<out var> <scalar code: f or d> <kernel templates...>)
# appends the names to <out var>; a template whose name starts with "ip_" or holds
# "_ip_" is in place.
function(vantor_member_device_names out scalar_code)
  set(ip_i "vPKT_mPKmS8_mPvS9_jS9_S9_PS4_")
  set(ip_p "vPKT_mPKmS8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_")
  set(op_ii "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PS4_SA_")
  set(op_ip "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PS4_PN9real_typeIS4_E4typeESE_")
  set(op_pi "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_PS4_")
  set(op_pp "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_SD_SD_")
  set(names ${${out}})
  foreach(kernel IN LISTS ARGN)
    string(LENGTH ${kernel} len)
    if(kernel MATCHES "(^|_)ip_")
      set(layouts ip_i ip_p)
    else()
      set(layouts op_ii op_ip op_pi op_pp)
    endif()
    foreach(layout IN LISTS layouts)
      set(callbacks 0)
      if(layout STREQUAL "ip_i" OR layout STREQUAL "op_ii")
        set(callbacks 0 1)
      endif()
      foreach(sb 0 1)
        foreach(cb IN LISTS callbacks)
          list(APPEND names "_Z${len}${kernel}I17TUVEX_vector_typeI${scalar_code}Lj2EEL9StrideBin${sb}EL12CallbackType${cb}EE${${layout}}")
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# vantor_write_device_names(<file> <names>): one a line, written only when they
# change (a configure that changes nothing repacks nothing).
function(vantor_write_device_names file names)
  list(JOIN names "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()
