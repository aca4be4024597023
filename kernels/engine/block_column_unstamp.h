// Ends what block_column_stamp.h (and the block-column member stamp) began:
// undefines their macros. Included last by every unit that stamps its kernels
// with them.
#undef VANTOR_BLOCK_COLUMN_KERNELS
#undef VANTOR_BLOCK_COLUMN_IN_PLACE
#undef VANTOR_BLOCK_COLUMN_OUT_OF_PLACE
#undef VANTOR_BLOCK_COLUMN_MEMBER
#undef VANTOR_BC_STUB_LINKAGE
#undef VANTOR_BC_STUB_SELF
#undef VANTOR_BC_TEMPLATE
#undef VANTOR_BC_PARAMS_IP
#undef VANTOR_BC_PARAMS_OP
#undef VANTOR_BC_ARGS_IP
#undef VANTOR_BC_ARGS_OP
#undef VANTOR_BC_RUN
#undef VANTOR_BC_INTERLEAVED
#undef VANTOR_BC_PLANAR
