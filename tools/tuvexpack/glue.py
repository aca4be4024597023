"""Writes a unit's registration glue, as assembly: the bundle in .tuvex_fatbin
with each kernel's entry distance filled in by the static linker, the wrapper
record, the module handle and the module constructor and destructor."""

from . import layout

_SYMBOL_CHARS = frozenset("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.$")


def _nameable(symbol):
    """Whether the assembler and a C++ string literal take the symbol as it is."""
    return bool(symbol) and not symbol[0].isdigit() and _SYMBOL_CHARS.issuperset(symbol)


class GlueError(Exception):
    pass


def _bundle_asm(bundle_path, bundle_size, patches):
    """Top-level assembly: the bundle file in pieces, with `.quad entry - .` at
    each kernel's code slot. `patches` is [(bundle offset, entry symbol)]."""
    if '"' in bundle_path or "\\" in bundle_path or "\n" in bundle_path:
        raise GlueError(f"bundle path cannot be quoted for the assembler: {bundle_path}")
    lines = [f'.section {layout.FATBIN_SECTION},"a",@progbits', f".balign {layout.PAGE}", ".Ltuvex_bundle:"]
    at = 0
    for off, symbol in sorted(patches):
        lines.append(f'.incbin "{bundle_path}", {at}, {off - at}')
        lines.append(f".quad {symbol} - .")
        at = off + layout.ENTRY_RECORD_SIZE
    lines.append(f'.incbin "{bundle_path}", {at}, {bundle_size - at}')
    return "\n".join(lines)


# Stack arguments of __tuvexRegisterFunction beyond the six in registers (bid,
# block_dim, grid_dim, wave_size), all null. The callee owns that area and may
# change it, so it is cleared again before every call.
_STACK_ARGS = 4


def _register_calls(kernels, handle_reg):
    """Calls of __tuvexRegisterFunction(handle, stub, name, name, -1, null x 5),
    the handle in callee-saved `handle_reg`, 32 bytes of stack arguments at (%rsp)."""
    out = []
    for i, k in enumerate(kernels):
        out += [f"\tmovq $0, {8 * j}(%rsp)" for j in range(_STACK_ARGS)]
        out += [
            f"\tmovq {handle_reg}, %rdi",
            f"\tmovq {k.stub}@GOTPCREL(%rip), %rsi",
            f"\tleaq tuvex_name_{i}(%rip), %rdx",
            "\tmovq %rdx, %rcx",
            "\tmovl $0xFFFFFFFF, %r8d",
            "\txorl %r9d, %r9d",
            "\tcall __tuvexRegisterFunction@PLT",
        ]
    return out


def write(unit, kernels, bundle_path, bundle_size, patches):
    """The glue as assembly (x86-64, System V): assembling it costs next to
    nothing, where a compiler run per unit would add a tenth to the build."""
    for k in kernels:
        for symbol in (k.name, k.stub, k.entry):
            if not _nameable(symbol):
                raise GlueError(f"symbol {symbol!r} cannot be named in the glue")
    outlined = len(kernels) >= layout.OUTLINED_REGISTRATION_KERNELS
    frame = 8 * _STACK_ARGS
    out = [
        f"# Code container and registration of the kernel unit {unit}; written by tools/pack.py.",
        "",
        "# The offload bundle. Each kernel's code slot holds the distance to its CPU",
        "# entry, fixed when the library is linked (no load-time relocation).",
        _bundle_asm(bundle_path, bundle_size, patches),
        "",
        "# The wrapper the module constructor registers; the bundle's address gets a",
        "# load-time relative relocation.",
        f'\t.section {layout.WRAPPER_SECTION},"aw",@progbits',
        "\t.balign 8",
        "\t.type __tuvex_fatbin_wrapper, @object",
        f"\t.size __tuvex_fatbin_wrapper, {layout.WRAPPER_SIZE}",
        "__tuvex_fatbin_wrapper:",
        f"\t.long 0x{layout.WRAPPER_MAGIC:08X}",
        f"\t.long {layout.WRAPPER_VERSION}",
        "\t.quad .Ltuvex_bundle",
        "\t.quad 0",
        "",
        "\t.bss",
        "\t.balign 8",
        "\t.type __tuvex_gpubin_handle, @object",
        "\t.size __tuvex_gpubin_handle, 8",
        "__tuvex_gpubin_handle:",
        "\t.zero 8",
        "",
        "# The device names, once each, NUL-terminated.",
        "\t.section .rodata",
    ]
    for i, k in enumerate(kernels):
        out += [f"\t.type tuvex_name_{i}, @object", f"\t.size tuvex_name_{i}, {len(k.name) + 1}",
                f'tuvex_name_{i}:', f'\t.asciz "{k.name}"']
    # The launch stubs are defined (and exported) by the unit's kernel object and
    # reached through the global offset table: one address per process.
    out += [
        "",
        "\t.text",
        "\t.p2align 4",
        "\t.type __tuvex_module_dtor, @function",
        "__tuvex_module_dtor:",
        "\tmovq __tuvex_gpubin_handle(%rip), %rdi",
        "\ttestq %rdi, %rdi",
        "\tje 1f",
        "\tsubq $8, %rsp",
        "\tcall __tuvexUnregisterFatBinary@PLT",
        "\taddq $8, %rsp",
        "\tmovq $0, __tuvex_gpubin_handle(%rip)",
        "1:\tret",
        "\t.size __tuvex_module_dtor, .-__tuvex_module_dtor",
        "",
    ]
    if outlined:
        out += [
            "\t.p2align 4",
            "\t.type __tuvex_register_globals, @function",
            "__tuvex_register_globals:",
            "\tpushq %rbx",
            "\tmovq %rdi, %rbx",
            f"\tsubq ${frame}, %rsp",
        ]
        out += _register_calls(kernels, "%rbx")
        out += [f"\taddq ${frame}, %rsp", "\tpopq %rbx", "\tret",
                "\t.size __tuvex_register_globals, .-__tuvex_register_globals", ""]
    out += [
        "\t.p2align 4",
        "\t.type __tuvex_module_ctor, @function",
        "__tuvex_module_ctor:",
        "\tpushq %rbx",
        "\tmovq __tuvex_gpubin_handle(%rip), %rbx",
        "\ttestq %rbx, %rbx",
        "\tjne 1f",
        "\tleaq __tuvex_fatbin_wrapper(%rip), %rdi",
        "\tcall __tuvexRegisterFatBinary@PLT",
        "\tmovq %rax, __tuvex_gpubin_handle(%rip)",
        "\tmovq %rax, %rbx",
        "1:",
    ]
    if outlined:
        out += ["\tmovq %rbx, %rdi", "\tcall __tuvex_register_globals"]
    else:
        out.append(f"\tsubq ${frame}, %rsp")
        out += _register_calls(kernels, "%rbx")
        out.append(f"\taddq ${frame}, %rsp")
    out += [
        "\tleaq __tuvex_module_dtor(%rip), %rdi",
        "\tpopq %rbx",
        "\tjmp atexit@PLT",
        "\t.size __tuvex_module_ctor, .-__tuvex_module_ctor",
        "",
        '\t.section .init_array,"aw",@init_array',
        "\t.balign 8",
        "\t.quad __tuvex_module_ctor",
        "",
        '\t.section .note.GNU-stack,"",@progbits',
        "",
    ]
    return "\n".join(out)
