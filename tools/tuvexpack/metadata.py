"""A kernel's argument segment and the code object's metadata note (MessagePack)."""

import struct

import msgpack

from . import layout


def argument_segment(args):
    """(explicit argument maps, segment size) for the (kind, size) list of a kernel:
    explicit arguments in parameter order at natural alignment, then the hidden
    arguments from the next multiple of 8."""
    out = []
    at = 0
    for kind, size in args:
        at = layout.align(at, size)
        arg = {".offset": at, ".size": size}
        if kind == layout.ARG_BY_VALUE:
            arg[".value_kind"] = "by_value"
        else:
            arg[".value_kind"] = "global_buffer"
            arg[".address_space"] = "global"
            if kind == layout.ARG_GLOBAL_READ_ONLY:
                arg[".access"] = "read_only"
        out.append(arg)
        at += size
    at = layout.align(at, layout.KERNARG_ALIGN)
    for kind in layout.HIDDEN_ARGS:
        out.append({".offset": at, ".size": layout.HIDDEN_ARG_SIZE, ".value_kind": kind})
        at += layout.HIDDEN_ARG_SIZE
    return out, at


def kernel_metadata(kernel, target):
    args, size = argument_segment(kernel.args)
    return {
        ".name": kernel.name,
        ".symbol": kernel.name + ".kd",
        ".args": args,
        ".kernarg_segment_size": size,
        ".kernarg_segment_align": layout.KERNARG_ALIGN,
        ".group_segment_fixed_size": kernel.lds,
        ".private_segment_fixed_size": kernel.private,
        ".max_flat_workgroup_size": kernel.max_workgroup,
        ".wavefront_size": target.wavefront,
        ".sgpr_count": layout.SGPR_COUNT,
        ".vgpr_count": layout.VGPR_COUNT,
        ".sgpr_spill_count": 0,
        ".vgpr_spill_count": 0,
    }


def note_descriptor(kernels, target):
    return msgpack.packb({
        "zornikhsa.version": layout.METADATA_VERSION,
        "zornikhsa.target": layout.note_target(target),
        "zornikhsa.kernels": [kernel_metadata(k, target) for k in kernels],
    }, use_bin_type=True)


def note_section(descriptor):
    """One ELF note: owner ZORNIKGPU, type 32, the descriptor padded to 4 bytes."""
    owner = layout.NOTE_OWNER + b"\0"
    return b"".join((struct.pack("<III", len(owner), len(descriptor), layout.NOTE_TYPE),
                     owner.ljust(layout.align(len(owner), 4), b"\0"),
                     descriptor.ljust(layout.align(len(descriptor), 4), b"\0")))


def parse_notes(data):
    """[(owner, type, descriptor bytes)] of a note section."""
    notes = []
    at = 0
    while at + 12 <= len(data):
        namesz, descsz, ntype = struct.unpack_from("<III", data, at)
        at += 12
        owner = data[at:at + namesz].rstrip(b"\0")
        at += layout.align(namesz, 4)
        notes.append((owner, ntype, data[at:at + descsz]))
        at += layout.align(descsz, 4)
    return notes
