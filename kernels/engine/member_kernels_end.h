// Drops the stamping macros of member_kernels.h: included by a unit after its
// last stamp, so that nothing the stamps needed leaks past the unit's kernels.
#undef VANTOR_STUB_LINKAGE
#undef VANTOR_STUB_SELF
#undef VANTOR_MEMBER_PARAMS_IP
#undef VANTOR_MEMBER_PARAMS_OP
#undef VANTOR_MEMBER_ARGS_IP
#undef VANTOR_MEMBER_ARGS_OP
#undef VANTOR_MEMBER_RUN
#undef VANTOR_INTERLEAVED
#undef VANTOR_PLANAR
#undef VANTOR_MEMBER_IN_PLACE
#undef VANTOR_MEMBER_OUT_OF_PLACE
#undef VANTOR_STOCKHAM_MEMBER
