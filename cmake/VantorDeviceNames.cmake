# The device names a kernel unit must hold, mangled from the parameter lists the
# launch shapes give, in the order of the stamp's instantiations
# (kernels/engine/stamp.h): per kernel template, per large-twiddle variant, each
# layout of its placement in each stride class, with callbacks only on the
# layouts with no planar side. Handed to the packer, which compares them with
# what a unit compiled. The block kernels' template argument values come from
# launch/block_arguments.def, which the C++ reads too.
include_guard(GLOBAL)

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../launch/block_arguments.def _vantor_argument_rows
     REGEX "^VANTOR_(SBRC_TYPE|SBRC_TRANSPOSE_TYPE|LARGE_TWIDDLE_VARIANT)\\(")
set(VANTOR_LARGE_TWIDDLE_VARIANTS)
foreach(row IN LISTS _vantor_argument_rows)
  if(row MATCHES "^VANTOR_(SBRC_TYPE|SBRC_TRANSPOSE_TYPE)\\( *([A-Z_]+), *([0-9]+)\\)")
    set(VANTOR_${CMAKE_MATCH_1}_${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  elseif(row MATCHES "^VANTOR_LARGE_TWIDDLE_VARIANT\\( *([01]), *([0-9]+)\\)")
    list(APPEND VANTOR_LARGE_TWIDDLE_VARIANTS "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}")
  endif()
endforeach()

# The layouts of each placement, and the mangled parameter list of each per
# shape (the substitution numbers follow the template arguments before them).
set(_vantor_in_place_layouts ip_i ip_p)
set(_vantor_out_of_place_layouts op_ii op_ip op_pi op_pp)
set(_vantor_callback_layouts ip_i op_ii)
set(_vantor_stockham_ip_i "vPKT_mPKmS8_mPvS9_jS9_S9_PS4_")
set(_vantor_stockham_ip_p "vPKT_mPKmS8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_")
set(_vantor_stockham_op_ii "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PS4_SA_")
set(_vantor_stockham_op_ip "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PS4_PN9real_typeIS4_E4typeESE_")
set(_vantor_stockham_op_pi "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_PS4_")
set(_vantor_stockham_op_pp "vPKT_mPKmS8_S8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_SD_SD_")
set(_vantor_block_column_ip_i "vPKT_S6_mPKmS8_mPvS9_jS9_S9_PS4_")
set(_vantor_block_column_ip_p "vPKT_S6_mPKmS8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_")
set(_vantor_block_column_op_ii "vPKT_S6_mPKmS8_S8_mPvS9_jS9_S9_PS4_SA_")
set(_vantor_block_column_op_ip "vPKT_S6_mPKmS8_S8_mPvS9_jS9_S9_PS4_PN9real_typeIS4_E4typeESE_")
set(_vantor_block_column_op_pi "vPKT_S6_mPKmS8_S8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_PS4_")
set(_vantor_block_column_op_pp "vPKT_S6_mPKmS8_S8_mPvS9_jS9_S9_PN9real_typeIS4_E4typeESD_SD_SD_")
set(_vantor_block_row_op_ii "vPKT_mPKmSA_SA_mPvSB_jSB_SB_PS6_SC_")
set(_vantor_block_row_op_ip "vPKT_mPKmSA_SA_mPvSB_jSB_SB_PS6_PN9real_typeIS6_E4typeESG_")
set(_vantor_block_row_op_pi "vPKT_mPKmSA_SA_mPvSB_jSB_SB_PN9real_typeIS6_E4typeESF_PS6_")
set(_vantor_block_row_op_pp "vPKT_mPKmSA_SA_mPvSB_jSB_SB_PN9real_typeIS6_E4typeESF_SF_SF_")

# vantor_device_names(<out var> <shape> <scalar code: f or d> <kernel templates...>
#                     [SBRC_TYPE <enumerator> TRANSPOSE <enumerator>])
# appends the names of the templates' instantiations to <out var>. <shape>:
# stockham (<T, StrideBin, CallbackType>), block_column (and the large-twiddle
# variant) or block_row (out of place, unit stride, with the given SBRC_TYPE
# and transpose). A template whose name starts with "ip_" or holds "_ip_" is in
# place.
function(vantor_device_names out shape code)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "SBRC_TYPE;TRANSPOSE" "")
  set(variants "-")  # one pass, no large-twiddle variant, in the other shapes
  set(strides 0 1)
  if(shape STREQUAL "block_column")
    set(variants ${VANTOR_LARGE_TWIDDLE_VARIANTS})
  elseif(shape STREQUAL "block_row")
    set(strides 0)
    set(type ${VANTOR_SBRC_TYPE_${arg_SBRC_TYPE}})
    set(transpose ${VANTOR_SBRC_TRANSPOSE_TYPE_${arg_TRANSPOSE}})
  elseif(NOT shape STREQUAL "stockham")
    message(FATAL_ERROR "vantor_device_names: unknown shape ${shape}")
  endif()
  set(names ${${out}})
  foreach(kernel IN LISTS arg_UNPARSED_ARGUMENTS)
    string(LENGTH ${kernel} len)
    if(kernel MATCHES "(^|_)ip_")
      set(layouts ${_vantor_in_place_layouts})
    else()
      set(layouts ${_vantor_out_of_place_layouts})
    endif()
    foreach(variant IN LISTS variants)
      foreach(layout IN LISTS layouts)
        set(callbacks 0)
        if(layout IN_LIST _vantor_callback_layouts)
          set(callbacks 0 1)
        endif()
        foreach(sb IN LISTS strides)
          foreach(cb IN LISTS callbacks)
            if(shape STREQUAL "stockham")
              set(args "L9StrideBin${sb}EL12CallbackType${cb}E")
            elseif(shape STREQUAL "block_column")
              string(REPLACE ":" ";" lt "${variant}")
              list(GET lt 0 used)
              list(GET lt 1 base)
              set(args "L9StrideBin${sb}EL12CallbackType${cb}ELb${used}ELm${base}E")
            else()
              set(args "L9StrideBin${sb}EL9SBRC_TYPE${type}EL19SBRC_TRANSPOSE_TYPE${transpose}EL12CallbackType${cb}E")
            endif()
            list(APPEND names "_Z${len}${kernel}I17TUVEX_vector_typeI${code}Lj2EE${args}E${_vantor_${shape}_${layout}}")
          endforeach()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# vantor_precision(<single|double>) sets, in the caller's scope, what a precision
# spells: SCALAR (the C++ scalar type), code (its mangling, f or d) and PREC (the
# launch functions' prefix, sp or dp).
macro(vantor_precision precision)
  if("${precision}" STREQUAL "single")
    set(SCALAR float)
    set(code f)
    set(PREC sp)
  else()
    set(SCALAR double)
    set(code d)
    set(PREC dp)
  endif()
endmacro()

# vantor_write_device_names(<file> <names>): one a line, written only when they
# change (a configure that changes nothing repacks nothing).
function(vantor_write_device_names file names)
  list(JOIN names "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()
