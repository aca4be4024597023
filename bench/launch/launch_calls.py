#!/usr/bin/env python3
"""What a launch function executes, read from the built library: every function
it reaches inside the library (the stubs of its kernels and its helpers), the
functions outside the library they call, and any atomic instruction among them.
A function whose address the launch path loads (a stub handed to the shared
stub call, which calls it indirectly) counts as reached. Shows that the launch
path of the system itself takes no lock and allocates nothing: its only calls
out are the runtime's push, pop and launch.

Usage: launch_calls.py LIBRARY:SYMBOL [LIBRARY:SYMBOL...]   (writes markdown to stdout)
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(.*)$")
DIRECT = re.compile(r"^(call|jmp)\s+[0-9a-f]+ <([^>+]+)(\+0x[0-9a-f]+)?>")
INDIRECT = re.compile(r"^(call|jmp)\s+\*")
# A function's address loaded for an indirect call, directly (lea) or from its
# slot in the global offset table (mov): the address objdump gives after the '#'.
ADDRESS = re.compile(r"^(lea|mov)\s.*\(%rip\).*#\s*([0-9a-f]+)\b")
ATOMIC = re.compile(r"^(lock\b|xchg\s.*\(|cmpxchg|xadd)")
# Calls the launch path is expected to make outside the library.
RUNTIME = {"__tuvexPushCallConfiguration", "__tuvexPopCallConfiguration", "tuvexLaunchKernel"}


def got_slots(library):
    """Global offset table slot address -> the symbol the dynamic linker puts there."""
    out = subprocess.run(["objdump", "-R", library], check=True, capture_output=True, text=True).stdout
    slots = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] == "R_X86_64_GLOB_DAT":
            slots[int(fields[0], 16)] = fields[2].split("@")[0]
    return slots


def disassemble(library):
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", library], check=True,
                         capture_output=True, text=True).stdout
    functions, current = {}, None
    for line in out.splitlines():
        m = FUNCTION.match(line)
        if m:
            current = functions.setdefault(m.group(1), [])
            continue
        m = INSTRUCTION.match(line)
        if m and current is not None:
            insn = m.group(1).strip()
            current.append(insn if ADDRESS.match(insn) else insn.split("#")[0].strip())
    return functions


def reach(functions, slots, root):
    """Functions of the library reachable from root; calls leaving it; atomics; indirect calls."""
    seen, todo, external, atomics, indirect = set(), [root], set(), [], []
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for insn in functions.get(name, []):
            if ATOMIC.match(insn):
                atomics.append((name, insn))
            if INDIRECT.match(insn):
                indirect.append((name, insn))
            loaded = ADDRESS.match(insn)
            if loaded:
                target = slots.get(int(loaded.group(2), 16))
                if target in functions:
                    todo.append(target)
                continue
            m = DIRECT.match(insn)
            if not m or m.group(2) == name:
                continue
            # Exported functions of the library (the stubs) are called through
            # its PLT; they bind to the library's own definitions.
            target = m.group(2).removesuffix("@plt")
            if target in functions:
                todo.append(target)
            else:
                external.add(target)
    return seen, external, atomics, indirect


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def main(argv):
    if len(argv) < 2 or any(":" not in a for a in argv[1:]):
        sys.stderr.write(__doc__)
        return 2
    read = {}  # library -> (functions, slots), each library read once
    ok = True
    print("| launch function | functions reached in the library | calls out of the library | "
          "atomic instructions | indirect calls |")
    print("|---|---|---|---|---|")
    for arg in argv[1:]:
        library, symbol = arg.rsplit(":", 1)
        if library not in read:
            read[library] = disassemble(library), got_slots(library)
        functions, slots = read[library]
        if symbol not in functions:
            print(f"| `{symbol}` | not found | | | |")
            ok = False
            continue
        seen, external, atomics, indirect = reach(functions, slots, symbol)
        stubs = sum(1 for n in demangle(sorted(seen)) if "__tuvex_stub_" in n)
        helpers = len(seen) - 1 - stubs
        print(f"| `{demangle([symbol])[0]}` | {stubs} stubs, {helpers} helpers | "
              f"{', '.join('`' + e + '`' for e in sorted(external)) or 'none'} | {len(atomics)} | {len(indirect)} |")
        ok = ok and external <= RUNTIME and not atomics and stubs > 0
    print()
    print("Only the runtime's push, pop and launch are called (the stubs through the stub call shared by a "
          "layout's kernels: the indirect calls), and no atomic instruction appears: the system's side of the "
          "launch path takes no lock and allocates nothing."
          if ok else "**The launch path calls more than the runtime's push, pop and launch, or contains atomics.**")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
