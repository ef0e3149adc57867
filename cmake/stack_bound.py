#!/usr/bin/env python3
"""The deepest stack from each entry of a program, from the compiler's own figures.

    stack_bound.py --ci FILE... --image ELF --objdump OBJDUMP
                   --entry NAME[:STACK] ... [--limit STACK=BYTES[:INCLUDED]] ...
                   [--indirect TABLE] [--library TABLE] [--margin PERCENT]

The figures are GCC's: -fcallgraph-info=su (.ci, a call graph with each function's frame and
whether it is static, dynamic or bounded) and -fstack-usage (.su, the same frames). Given at a
link with link-time optimisation, GCC writes them for the units it generates there, so they
describe the code actually linked. The image's disassembly is read besides:

- each compiled function's frame (what its instructions take off the stack pointer) must not
  exceed the compiler's figure, and each direct call in it must be an edge of the graph;
- a function the compiler did not generate (libgcc's helpers, the C library's routines linked
  into the image) gets its frame and calls from its disassembly alone;
- a function outside the image (a shared C library's) takes its bound from the --library table,
  and one not listed there is an error.

It fails, naming the place, on a frame of dynamic size, on recursion, on an indirect call that
the --indirect table does not list, and on a stack whose bound with the margin exceeds its
--limit. Each entry's bound is printed with its deepest path.
"""

import argparse
import collections
import glob
import os
import re
import subprocess
import sys

INDIRECT = "__indirect_call"


class Failure(Exception):
    pass


def plain(title):
    """A node's name without the generated unit it came from ("/tmp/ccX.ltrans0.o:name")."""
    name = title.split(":", 1)[1] if ":" in title else title
    return name.lstrip("*")  # an assembler name, as fortified calls have ("*poll")


def place(location):
    """platform/src/Fatal_Error.cpp:98:18 from ../../../platform/src/Fatal_Error.cpp:98:18."""
    while location.startswith("../"):
        location = location[3:]
    return location


def source_file(location):
    """platform/src/Fatal_Error.cpp from ../../../platform/src/Fatal_Error.cpp:98:18."""
    path = location.rsplit(":", 2)[0] if location.count(":") >= 2 else location
    while path.startswith("../"):
        path = path[3:]
    return path


Node = collections.namedtuple("Node", "title name label location size kind")


def read_graphs(paths):
    """Nodes by title and edges (source, target, location) of every .ci file."""
    nodes, edges = {}, []
    node_re = re.compile(r'node: \{ title: "([^"]*)" label: "([^"]*)"')
    edge_re = re.compile(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)"(?: label: "([^"]*)")?')
    for path in paths:
        with open(path, encoding="utf-8") as text:
            for line in text:
                if match := node_re.match(line):
                    title, label = match.groups()
                    parts = label.split(r"\n")
                    size, kind = None, None
                    if len(parts) >= 3:
                        figure = re.match(r"(\d+) bytes \(([a-z,]+)\)", parts[2])
                        if not figure:
                            raise Failure(f"{path}: {parts[0]}: unreadable frame '{parts[2]}'")
                        size, kind = int(figure.group(1)), figure.group(2)
                    location = parts[1] if len(parts) >= 2 else ""
                    nodes[title] = Node(title, plain(title), parts[0], location, size, kind)
                elif match := edge_re.match(line):
                    edges.append((match.group(1), match.group(2), match.group(3) or ""))
    return nodes, edges


def read_usage(paths):
    """Frames by (file:line, name) of every .su file: the same figures, checked against the .ci.
    A place and name can have several frames: the instantiations of one template, which the .su
    names alike."""
    usage = collections.defaultdict(list)
    for path in paths:
        with open(path, encoding="utf-8") as text:
            for line in text:
                where_name, size, kind = line.rstrip("\n").split("\t")
                where, name = where_name.rsplit(":", 1)
                usage[(place(where), name)].append((int(size), kind))
    return usage


# What each instruction set's prologue takes off the stack pointer, and its calls.
ARM_REGISTER_LIST = re.compile(r"^(?:push(?:\.w)?|stmdb(?:\.w)?\s+sp!,|stmfd\s+sp!,)\s*\{([^}]*)\}")
ARM_VPUSH = re.compile(r"^(?:vpush|vstmdb\s+sp!,)\s*\{([^}]*)\}")
ARM_PRE_DECREMENT = re.compile(r"^(?:str|strd|str\.w)\s+.*\[sp, #-(\d+)\]!")
ARM_SUB_SP = re.compile(r"^sub(?:\.w|w)?\s+sp,\s*(?:sp,\s*)?#(\d+)")
AARCH64_PRE_DECREMENT = re.compile(r"^(?:stp|str)\s+.*\[sp, #-(\d+)\]!")
AARCH64_SUB_SP = re.compile(r"^sub\s+sp, sp, #(0x[0-9a-f]+|\d+)(?:, lsl #12)?")
X86_PUSH = re.compile(r"^push\s+%")
X86_SUB_SP = re.compile(r"^sub\s+\$(0x[0-9a-f]+),%rsp")
RISCV_ADDI_SP = re.compile(r"^(?:c\.)?addi(?:16sp)?\s+sp,\s*sp,\s*-(\d+)$")


def count_registers(text):
    count = 0
    for part in text.split(","):
        part = part.strip()
        if "-" in part:
            low, high = part.split("-")
            count += int(high[1:]) - int(low[1:]) + 1
        elif part:
            count += 1
    return count


def instruction_frame(arch, instruction):
    """Bytes an instruction takes off the stack pointer."""
    if arch == "arm":
        if match := ARM_REGISTER_LIST.match(instruction):
            return 4 * count_registers(match.group(1))
        if match := ARM_VPUSH.match(instruction):
            return 8 * count_registers(match.group(1))
        if match := ARM_PRE_DECREMENT.match(instruction):
            return int(match.group(1))
        if match := ARM_SUB_SP.match(instruction):
            return int(match.group(1))
    elif arch == "aarch64":
        if match := AARCH64_PRE_DECREMENT.match(instruction):
            return int(match.group(1))
        if match := AARCH64_SUB_SP.match(instruction):
            value = int(match.group(1), 0)
            return value << 12 if "lsl #12" in instruction else value
    elif arch == "riscv":
        # The prologue's addi sp,sp,-N; the return address and saved registers are stored
        # inside that frame (sd ra / sw ra), which no other instruction moves.
        if match := RISCV_ADDI_SP.match(instruction):
            return int(match.group(1))
    elif arch == "x86_64":
        if X86_PUSH.match(instruction):
            return 8
        if match := X86_SUB_SP.match(instruction):
            return int(match.group(1), 16)
    return 0


def call_of(arch, instruction, comment=""):
    """('direct', symbol), ('tail', symbol), ('indirect', text), ('jump', text) or None. An
    indirect jump in compiled code is a switch's table or a sibling call, which the compiler's
    graph shows as an indirect call; in code it did not compile, it is refused as a call is.
    comment is what objdump wrote after the instruction (RISC-V: the target of a far call)."""
    mnemonic = instruction.split()[0] if instruction.split() else ""
    target = re.search(r"<([^>+]+)(\+0x[0-9a-f]+)?>", instruction)
    if arch == "arm":
        if mnemonic in ("bl", "blx") and target:
            return ("direct", target.group(1))
        if mnemonic == "blx":
            return ("indirect", instruction)
        if mnemonic == "bx" and "lr" not in instruction:
            return ("jump", instruction)
        if re.match(r"^b(?:\.[nw])?$", mnemonic) and target and not target.group(2):
            return ("tail", target.group(1))
    elif arch == "aarch64":
        if mnemonic == "bl" and target:
            return ("direct", target.group(1))
        if mnemonic == "blr":
            return ("indirect", instruction)
        if mnemonic == "br":
            return ("jump", instruction)
        if mnemonic == "b" and target and not target.group(2):
            return ("tail", target.group(1))
    elif arch == "riscv":
        # jal and j within reach; a far call or tail call (auipc and jalr through ra or t1) has
        # its target in objdump's comment.
        far = re.search(r"<([^>+]+)>", comment)
        if mnemonic in ("jal", "c.jal") and target:
            return ("direct", target.group(1))
        if mnemonic in ("j", "c.j") and target and not target.group(2):
            return ("tail", target.group(1))
        if mnemonic == "jalr" and far and re.match(r"^jalr\s+ra,", instruction):
            return ("direct", far.group(1))
        if mnemonic in ("jalr", "jr") and far and re.match(r"^jalr\s+zero,|^jr\s+t1", instruction):
            return ("tail", far.group(1))
        if mnemonic in ("jalr", "c.jalr"):
            return ("indirect", instruction)
        if mnemonic in ("jr", "c.jr"):
            return ("jump", instruction)
    elif arch == "x86_64":
        if mnemonic == "call" and target and "*" not in instruction:
            return ("direct", target.group(1))
        if mnemonic == "call" and "*" in instruction:
            return ("indirect", instruction)
        if mnemonic == "jmp" and "*" in instruction:
            return ("jump", instruction)
        if mnemonic == "jmp" and target and not target.group(2):
            return ("tail", target.group(1))
    return None


Code = collections.namedtuple("Code", "frame calls indirect jumps")


# Any call into the procedure linkage table, a call of the C library.
PLT = "@plt"


def read_image(objdump, image):
    """Each function of the image: the bytes its instructions take off the stack pointer, added
    up over the whole function (more than any one path takes), its calls and indirect calls."""
    output = subprocess.run([objdump, "-d", "--no-show-raw-insn", image], check=True,
                            capture_output=True, text=True).stdout
    arch = "x86_64"
    header = re.search(r"file format (\S+)", output)
    if header and "arm" in header.group(1) and "aarch64" not in header.group(1):
        arch = "arm"
    elif header and "aarch64" in header.group(1):
        arch = "aarch64"
    elif header and "riscv" in header.group(1):
        arch = "riscv"
    # Where each function's symbol says it ends. What the linker puts after a function's end,
    # before the next symbol (arm64's stubs for the Cortex-A53 erratum 843419, which redo one
    # load of another function and branch back into it), objdump prints as that function's, but
    # it is not: its branches are no calls of the function.
    ends = {}
    symbols = subprocess.run([objdump, "-t", image], check=True, capture_output=True,
                             text=True).stdout
    function_re = re.compile(r"^([0-9a-f]+)\s.*\sF\s+\S+\s+([0-9a-f]+)\s")
    for line in symbols.splitlines():
        if (match := function_re.match(line)) and int(match.group(2), 16) > 0:
            start = int(match.group(1), 16) & ~1
            ends[start] = start + int(match.group(2), 16)
    functions, name, end = {}, None, None
    start_re = re.compile(r"^([0-9a-f]+) <([^>]+)>:$")
    line_re = re.compile(r"^\s*([0-9a-f]+):\s+(.*)$")
    for line in output.splitlines():
        if match := start_re.match(line):
            name = match.group(2)
            end = ends.get(int(match.group(1), 16) & ~1)
            functions[name] = Code(0, set(), [], [])
        elif name and (match := line_re.match(line)):
            if end is not None and int(match.group(1), 16) >= end:
                continue
            instruction, *comment = re.split(r"\s(?:@|#|;)\s", match.group(2), maxsplit=1)
            instruction = re.sub(r"^(?:notrack|bnd)\s+", "", instruction.strip())
            code = functions[name]
            frame = instruction_frame(arch, instruction)
            call = call_of(arch, instruction, comment[0] if comment else "")
            functions[name] = Code(code.frame + frame, code.calls, code.indirect, code.jumps)
            if call and call[0] in ("direct", "tail") and "@plt" in call[1]:
                # A call into the procedure linkage table: the C library's, bounded by its
                # table. Which function it is, objdump's names of the table's entries do not
                # always say (Debian 13's for arm64 name some by a neighbour's, "+0x8").
                code.calls.add(PLT)
            elif call and call[0] in ("direct", "tail") and call[1] != name:
                code.calls.add(call[1].split("@")[0])
            elif call and call[0] == "indirect":
                code.indirect.append(instruction)
            elif call and call[0] == "jump":
                code.jumps.append(instruction)
    return arch, functions


def read_table(path):
    """Lines of words, # comments left out."""
    rows = []
    if path:
        with open(path, encoding="utf-8") as text:
            for line in text:
                words = line.split("#", 1)[0].split()
                if words:
                    rows.append(words)
    return rows


def init_array_targets(objdump, nm, image):
    """The functions the image's constructor table points at (none when it has no table)."""
    dump = subprocess.run([objdump, "-s", "-j", ".init_array", image], capture_output=True,
                          text=True).stdout
    words = []
    for line in dump.splitlines():
        if re.match(r"^ [0-9a-f]+ ", line):
            words += line.split()[1:5]
    if not words:
        return []
    header = subprocess.run([objdump, "-f", image], capture_output=True, text=True).stdout
    size = 8 if "elf64" in header else 4  # every target here is little-endian
    by_address = {}
    for line in subprocess.run([nm, image], check=True, capture_output=True, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            by_address[int(parts[0], 16) & ~1] = parts[2]
    targets = []
    joined = "".join(word for word in words if re.fullmatch(r"[0-9a-f]{1,8}", word))
    for at in range(0, len(joined), 2 * size):
        raw = bytes.fromhex(joined[at:at + 2 * size])
        address = int.from_bytes(raw, "little") & ~1
        if address not in by_address:
            raise Failure(f"{image}: a constructor at 0x{address:x} has no symbol")
        targets.append(by_address[address])
    return targets


def analyse(args):
    ci = [path for path in args.ci if path.endswith(".ci")]
    su = [path for path in args.ci if path.endswith(".su")]
    if not ci:
        raise Failure("no call graph (.ci) given: build with -fcallgraph-info=su at the link")
    nodes, edges = read_graphs(ci)
    usage = read_usage(su)
    _, image = read_image(args.objdump, args.image)
    # Names of one address are one function (memmove and __aeabi_memmove): objdump prints one.
    at, symbols = {}, {}
    for line in subprocess.run([args.nm, args.image], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
        if len(parts) == 3 and parts[1] in "tTwW":
            at[parts[2]] = int(parts[0], 16) & ~1
    printed = {at[name]: name for name in image if name in at}
    for name, address in at.items():
        if name not in image and address in printed:
            image[name] = image[printed[address]]

    def same(a, b):
        return a == b or (a in at and b in at and at[a] == at[b])


    # The .su and the .ci must agree: two reports of one compilation.
    for node in nodes.values():
        if node.size is None:
            continue
        key = (place(node.location), node.label)
        if key not in usage:
            raise Failure(f"{node.location}: {node.label}: in the .ci but not in any .su given")
        if (node.size, node.kind) not in usage[key]:
            raise Failure(f"{node.location}: {node.label}: {usage[key]} in the .su, "
                          f"{node.size} {node.kind} in the .ci")

    by_name = collections.defaultdict(list)
    for node in nodes.values():
        by_name[node.name].append(node.title)
        if node.label != node.name:
            by_name[node.label].append(node.title)
    calls = collections.defaultdict(list)
    for source, target, location in edges:
        calls[source].append((target, location))

    indirect_rows = read_table(args.indirect)
    library = {row[0]: int(row[1]) for row in read_table(args.library)}

    def indirect_targets(caller, location):
        file = source_file(location)
        for row in indirect_rows:
            if row[0] in (caller.name, caller.label) and file.endswith(row[1]):
                targets = []
                for target in row[2:]:
                    if target == "@init_array":
                        targets += init_array_targets(args.objdump, args.nm, args.image)
                    elif target != "-":
                        targets.append(target)
                return targets
        raise Failure(f"{location or caller.location}: {caller.label}: an indirect call that "
                      f"{args.indirect or 'no table'} does not list")

    # A function's callees, by name: the graph's for what the compiler generated (checked against
    # the image), the disassembly's for the rest.
    def callees(key):
        if key in nodes and nodes[key].size is not None:
            node = nodes[key]
            listed = set()
            result = []
            for target, location in calls[key]:
                if target == INDIRECT:
                    for name in indirect_targets(node, location):
                        result.append(("name", name, location))
                        listed.add(name)
                else:
                    result.append(("key", target, location))
                    listed.add(plain(target))
                    listed.add(nodes[target].label if target in nodes else target)
            if node.name in image:
                if PLT in image[node.name].calls:
                    result.append(("name", PLT, ""))
                for name in image[node.name].calls - {PLT}:
                    if not any(same(name, other) for other in listed):
                        raise Failure(f"{node.location}: {node.label}: the image calls {name}, "
                                      f"which the call graph does not")
                if image[node.name].indirect and not any(t == INDIRECT for t, _ in calls[key]):
                    raise Failure(f"{node.location}: {node.label}: an indirect call in the image "
                                  f"({image[node.name].indirect[0]}) the call graph does not show")
            return result
        name = plain(key)
        if name in image:
            if image[name].indirect or image[name].jumps:
                raise Failure(f"{args.image}: {name}: an indirect call "
                              f"({(image[name].indirect + image[name].jumps)[0]}) "
                              f"in code the compiler's figures do not cover")
            return [("name", callee, "") for callee in sorted(image[name].calls)]
        return []

    def frame(key):
        if key in nodes and nodes[key].size is not None:
            node = nodes[key]
            if node.kind != "static":
                raise Failure(f"{node.location}: {node.label}: a frame of {node.kind} size "
                              f"({node.size} bytes at least)")
            # Where the image's own instructions take more than the compiler says, they hold:
            # GCC's figure leaves out the area a 32-bit ARM function makes below its frame for
            # arguments passed partly in registers (sub sp, #8 before the push).
            if node.name in image:
                return max(node.size, image[node.name].frame)
            return node.size
        name = plain(key)
        if name == PLT:
            # The deepest the table allows: the call's own function cannot be told.
            if not library:
                raise Failure(f"{args.image}: a call into the procedure linkage table, and no "
                              f"table of the C library's figures")
            return max(figure for name, figure in library.items() if not name.startswith("@"))
        if name in image:
            return image[name].frame
        if name in library:
            return library[name]
        if not any(name in code.calls for code in image.values()):
            return 0  # a call the graph records but the linked code no longer makes
        label = name if key not in nodes or nodes[key].label == name else \
            f"{nodes[key].label} ({name})"
        raise Failure(f"{label}: called, but neither compiled here, nor in the image, nor "
                      f"listed in {args.library or 'a library table'}")

    def resolve(kind, value):
        if kind == "key":
            return value
        titles = by_name.get(value, [])
        if len(titles) > 1:
            titles = [t for t in titles if nodes[t].size is not None] or titles
        return titles[0] if titles else value

    deepest = {}

    def depth(key, path):
        if key in path:
            cycle = path[path.index(key):] + [key]
            where = nodes[key].location if key in nodes else key
            raise Failure(f"{where}: recursion: " + " -> ".join(
                nodes[k].label if k in nodes else plain(k) for k in cycle))
        if key in deepest:
            return deepest[key]
        own = frame(key)
        below, chain = 0, []
        for kind, value, _ in callees(key):
            callee = resolve(kind, value)
            callee_depth, callee_chain = depth(callee, path + [key])
            if callee_depth > below:
                below, chain = callee_depth, callee_chain
        label = nodes[key].label if key in nodes else plain(key)
        deepest[key] = (own + below, [(label, own)] + chain)
        return deepest[key]

    def reserved_bytes(value):
        """A number, or FIRST..LAST: the distance between two of the image's symbols."""
        if ".." not in value:
            return int(value)
        first, last = value.split("..")
        for name in (first, last):
            if name not in symbols:
                raise Failure(f"{args.image}: no symbol {name}")
        return symbols[last] - symbols[first]

    def extra_bytes(value):
        """A number, or a row of the library table (@signal_frame)."""
        if not value:
            return 0
        if value in library:
            return library[value]
        if value.startswith("@"):
            raise Failure(f"{value}: not in {args.library or 'a library table'}")
        return int(value)

    stacks = collections.defaultdict(int)
    report = []
    for entry in args.entry:
        name, _, stack = entry.partition(":")
        key = resolve("name", name)
        if key not in nodes and plain(key) not in image:
            raise Failure(f"entry {name}: not in the call graph or the image")
        total, chain = depth(key, [])
        stacks[stack or name] += total
        report.append(f"{name}: {total} bytes: " + " > ".join(f"{label} {own}" for label, own in chain))
    status = []
    for limit in args.limit:
        stack, _, value = limit.partition("=")
        reserved_text, _, extra = value.partition(":")
        reserved = reserved_bytes(reserved_text)
        need = stacks[stack] + extra_bytes(extra)
        with_margin = need + (need * args.margin + 99) // 100
        report.append(f"stack {stack}: bound {need} bytes, with {args.margin}% margin "
                      f"{with_margin}, reserved {reserved}")
        if with_margin > reserved:
            status.append(f"stack {stack}: {reserved} bytes reserved, less than its bound of "
                          f"{need} bytes with a {args.margin}% margin ({with_margin})")
    if args.report:
        with open(args.report, "w", encoding="utf-8") as out:
            out.write("\n".join(report) + "\n")
    else:
        print("\n".join(report))
    if status:
        raise Failure("; ".join(status))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--forget", metavar="OUTPUT",
                        help="only remove the figures of an earlier link of OUTPUT (OUTPUT.ltrans*)")
    parser.add_argument("--ci", nargs="+", help=".ci and .su files, or patterns of them")
    parser.add_argument("--image")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--entry", action="append", default=[],
                        help="NAME[:STACK]: entries on one STACK add up")
    parser.add_argument("--limit", action="append", default=[],
                        help="STACK=RESERVED[:EXTRA]: fails when the bound plus EXTRA, with the "
                             "margin, exceeds RESERVED")
    parser.add_argument("--indirect", help="table: caller, file of the call, its targets")
    parser.add_argument("--library", help="table: function outside the image, its bound")
    parser.add_argument("--report", help="file for the bounds (default: standard output)")
    parser.add_argument("--margin", type=int, default=0, help="percent added to each bound")
    args = parser.parse_args()
    if args.forget:
        for path in glob.glob(glob.escape(args.forget) + ".ltrans*.ltrans.[cs][iu]"):
            os.remove(path)
        return 0
    if not args.ci or not args.image:
        parser.error("--ci and --image are needed")
    args.ci = sorted({path for pattern in args.ci for path in (glob.glob(pattern) or [pattern])})
    try:
        analyse(args)
    except (Failure, OSError, subprocess.CalledProcessError) as error:
        print(f"{os.path.basename(sys.argv[0])}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
