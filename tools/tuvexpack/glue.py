"""Writes a unit's registration glue: the bundle in .tuvex_fatbin with each
kernel's entry distance filled in by the static linker, the wrapper record, the
module handle and the module constructor and destructor."""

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
    lines.append(".previous")
    return "\n".join(lines)


def write(unit, kernels, bundle_path, bundle_size, patches):
    for k in kernels:
        for symbol in (k.name, k.stub, k.entry):
            if not _nameable(symbol):
                raise GlueError(f"symbol {symbol!r} cannot be named in the glue")
    outlined = len(kernels) >= layout.OUTLINED_REGISTRATION_KERNELS
    out = [
        f"// Code container and registration of the kernel unit {unit}; written by tools/pack.py.",
        "#include <cstdint>",
        "",
        '#include "tuvex/runtime.h"',
        "",
        "// The offload bundle. Each kernel's code slot holds the distance to its CPU",
        "// entry, fixed when the library is linked (no load-time relocation).",
        'asm(R"tuvexasm(' + _bundle_asm(bundle_path, bundle_size, patches) + '\n)tuvexasm");',
        "",
        "namespace {",
        "struct FatbinWrapper {",
        "    uint32_t magic;",
        "    uint32_t version;",
        "    const void* bundle;",
        "    uint64_t reserved;",
        "};",
        f"static_assert(sizeof(FatbinWrapper) == {layout.WRAPPER_SIZE});",
        "}  // namespace",
        "",
        'extern "C" {',
        "int atexit(void (*function)()) noexcept;",
        'extern const unsigned char tuvex_bundle[] __asm__(".Ltuvex_bundle") __attribute__((visibility("hidden")));',
        "",
        "// Launch stubs, defined (and exported) by the unit's kernel object.",
    ]
    for i, k in enumerate(kernels):
        out.append(f'__attribute__((visibility("default"))) void tuvex_stub_{i}() __asm__("{k.stub}");')
    out += [
        "",
        f'__attribute__((section("{layout.WRAPPER_SECTION}"), aligned(8), used))',
        'static FatbinWrapper tuvex_fatbin_wrapper __asm__("__tuvex_fatbin_wrapper") = {',
        f"    0x{layout.WRAPPER_MAGIC:08X}u, {layout.WRAPPER_VERSION}u, tuvex_bundle, 0u}};",
        'static void** tuvex_gpubin_handle __asm__("__tuvex_gpubin_handle") = nullptr;',
        "",
    ]
    for i, k in enumerate(kernels):
        out.append(f'static const char tuvex_name_{i}[] = "{k.name}";')
    calls = [
        f"    __tuvexRegisterFunction(handle, reinterpret_cast<const void*>(&tuvex_stub_{i}), "
        f"const_cast<char*>(tuvex_name_{i}), tuvex_name_{i}, 0xFFFFFFFFu, nullptr, nullptr, nullptr, "
        f"nullptr, nullptr);"
        for i in range(len(kernels))]
    out += [
        "",
        "__attribute__((used)) static void __tuvex_module_dtor() {",
        "    if (tuvex_gpubin_handle != nullptr) {",
        "        __tuvexUnregisterFatBinary(tuvex_gpubin_handle);",
        "        tuvex_gpubin_handle = nullptr;",
        "    }",
        "}",
        "",
    ]
    if outlined:
        out += ["__attribute__((noinline, used)) static void __tuvex_register_globals(void** handle) {"]
        out += calls
        out += ["}", ""]
    out += [
        "__attribute__((constructor, used)) static void __tuvex_module_ctor() {",
        "    if (tuvex_gpubin_handle == nullptr) {",
        "        tuvex_gpubin_handle = __tuvexRegisterFatBinary(&tuvex_fatbin_wrapper);",
        "    }",
    ]
    if outlined:
        out.append("    __tuvex_register_globals(tuvex_gpubin_handle);")
    else:
        out.append("    void** handle = tuvex_gpubin_handle;")
        out += calls
    out += [
        "    atexit(__tuvex_module_dtor);",
        "}",
        '}  // extern "C"',
        "",
    ]
    return "\n".join(out)
