"""The fixed layouts of the code container: wrapper, offload bundle, targets,
code-object ELF values, kernel descriptor and argument segment. The packer writes
them and the inspector checks them from this one table."""

import collections

PAGE = 4096

# The unit's wrapper record in .tuvexFatBinSegment: magic, version, bundle address, reserved.
WRAPPER_MAGIC = 0x54565846
WRAPPER_VERSION = 1
WRAPPER_SIZE = 24
WRAPPER_SECTION = ".tuvexFatBinSegment"
FATBIN_SECTION = ".tuvex_fatbin"

BUNDLE_MAGIC = b"__CLANG_OFFLOAD_BUNDLE__"
HOST_ID = "host-x86_64-unknown-linux"
TRIPLE = "zornikqelmo-zornik-zornikhsa"
TARGET_ID_PREFIX = "tuvexv4-" + TRIPLE + "--"

# A feature setting as the code object's flags word carries it.
FEATURE_UNSUPPORTED, FEATURE_ANY, FEATURE_OFF, FEATURE_ON = 0, 1, 2, 3

Target = collections.namedtuple("Target", "name processor mach vorpel wavefront")

# The seven targets in bundle entry order. `name` is the processor with its
# feature settings, as the entry id ends and as the runtime's target setting names it.
TARGETS = (
    Target("runoka", "runoka", 1, FEATURE_ANY, 32),
    Target("qarnel", "qarnel", 2, FEATURE_ANY, 64),
    Target("tevosh:vorpel-", "tevosh", 3, FEATURE_OFF, 64),
    Target("miluth:vorpel-", "miluth", 4, FEATURE_OFF, 64),
    Target("sorvik:vorpel-", "sorvik", 5, FEATURE_OFF, 64),
    Target("pexant:vorpel+", "pexant", 6, FEATURE_ON, 64),
    Target("pexant:vorpel-", "pexant", 6, FEATURE_OFF, 64),
)


def entry_id(target):
    return TARGET_ID_PREFIX + target.name


def note_target(target):
    return TRIPLE + "--" + target.name


ENTRY_IDS = (HOST_ID,) + tuple(entry_id(t) for t in TARGETS)

# Code-object ELF header values. The flags word: processor in bits 0-7, vorpel
# setting in bits 8-9, memory-error-correction setting in bits 10-11.
ELF_MACHINE = 0x5456
ELF_OSABI = 0x5A
ELF_ABIVERSION = 4  # the code-object format's version
FLAGS_MACH_MASK = 0xFF
FLAGS_VORPEL_SHIFT = 8
FLAGS_ECC_SHIFT = 10


def elf_flags(target):
    return target.mach | target.vorpel << FLAGS_VORPEL_SHIFT | FEATURE_ANY << FLAGS_ECC_SHIFT


CODE_OBJECT_SECTIONS = (".note", ".dynsym", ".gnu.hash", ".hash", ".dynstr", ".rodata", ".text",
                        ".dynamic", ".comment", ".symtab", ".shstrtab", ".strtab")
COMMENT = b"tuvexpack code objects 1\0"
KERNEL_CODE_ALIGN = 256
# The kernel's code slot starts with the signed distance from the slot to the
# kernel's CPU entry, fixed when the library is linked.
ENTRY_RECORD_SIZE = 8
CALLBACK_SYMBOLS = ("load_cb_default", "store_cb_default")

NOTE_OWNER = b"ZORNIKGPU"
NOTE_TYPE = 32
METADATA_VERSION = [1, 1]

# Kernel descriptor (64 bytes, in .rodata as <name>.kd):
#   0 static LDS   4 private bytes   8 argument segment bytes   12 reserved
#   16 signed offset from the descriptor to the kernel's code
#   24..43 reserved   44 setup word 3   48 setup word 1   52 setup word 2
#   56 16-bit properties   58..63 reserved
KD_SIZE = 64
KD_FORMAT = "<IIIIq20xIIIH6x"
KD_USES_ARGUMENT_SEGMENT = 1 << 0
KD_WAVEFRONT32 = 1 << 1

# Register counts reported in the metadata: the CPU device has no registers to
# count, so every kernel reports the same nominal use.
SGPR_COUNT = 16
VGPR_COUNT = 32

# One record of a unit's .tuvex_kernels section (see tuvex/kernel_descriptor.h).
RECORD_SIZE = 88
RECORD_FORMAT = "<QQQIIII24s24s"
RECORD_KERNEL, RECORD_STUB, RECORD_ENTRY = 0, 8, 16
MAX_KERNEL_ARGS = 24
ARG_GLOBAL_READ_ONLY, ARG_GLOBAL, ARG_BY_VALUE = 1, 2, 3

# Units with this many kernels register them from __tuvex_register_globals.
OUTLINED_REGISTRATION_KERNELS = 256

# The hidden arguments the runtime fills, 8 bytes each, after the explicit part.
HIDDEN_ARGS = ("hidden_global_offset_x", "hidden_global_offset_y", "hidden_global_offset_z",
               "hidden_none", "hidden_none", "hidden_none", "hidden_multigrid_sync_arg")
HIDDEN_ARG_SIZE = 8
KERNARG_ALIGN = 8


def align(value, to):
    return (value + to - 1) // to * to
