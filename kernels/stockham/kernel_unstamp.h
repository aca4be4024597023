// Ends what kernel_stamp.h (and the member stamp of the Stockham launch shape)
// began: undefines their macros. Included last by every unit that stamps its
// kernels with them.
#undef VANTOR_STOCKHAM_IN_PLACE
#undef VANTOR_STOCKHAM_OUT_OF_PLACE
#undef VANTOR_STOCKHAM_MEMBER
#undef VANTOR_STOCKHAM_PARAMS_IP
#undef VANTOR_STOCKHAM_PARAMS_OP
#undef VANTOR_STOCKHAM_ARGS_IP
#undef VANTOR_STOCKHAM_ARGS_OP
#undef VANTOR_STOCKHAM_CALLBACKS
#undef VANTOR_STOCKHAM_RUN
#undef VANTOR_INTERLEAVED
#undef VANTOR_PLANAR
#undef VANTOR_STUB_SELF
#undef VANTOR_STUB_LINKAGE
