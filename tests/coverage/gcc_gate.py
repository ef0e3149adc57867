#!/usr/bin/env python3
"""GCC's coverage of the system's code, against the gate of 100 %.

gcc_gate.py EXCLUSIONS REPORT...
Each REPORT is what `gcov-14 --branch-probabilities --conditions --json-format --stdout` wrote
for one unit. Every line, branch and condition of the system's files is counted over all units
together: a line is run, a branch taken or a condition outcome shown independent (GCC's MC/DC
measure) if it is in any unit that compiled it, since a header's code is compiled, and counted,
in each unit that uses it, and in any instantiation of a template. An entry `path:line: reason`
of EXCLUSIONS excuses every line, branch and condition at that line. Branches gcov marks as
`throw` are left out and counted apart: they are the edges by which an exception would leave a
call, which no source condition has. Prints each miss as `path:line: ...`, then the totals; the
status is 1 if anything is missed.
"""
import json
import os
import sys

# The system's code and the exclusion file as Clang's gate reads them, so that both gates judge
# the same lines by the same entries.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gate import area_of, read_exclusions as read_exclusion_file  # noqa: E402


def read_exclusions(path):
    excused, problems = read_exclusion_file(path)
    if problems:
        sys.exit("\n".join(problems))
    return excused


def relative(name):
    """A unit's file name, relative to the repository the gate runs in."""
    return os.path.relpath(name) if name.startswith("/") else os.path.normpath(name)


def gather(reports):
    lines = {}  # (file, line) -> run
    branches = {}  # (file, line, function, ordinal) -> taken
    conditions = {}  # (file, line, function, ordinal) -> [conditions, not true, not false]
    names = {}
    thrown = 0
    for report in reports:
        with open(report, encoding="utf-8") as text:
            document = json.load(text)
        for unit_file in document["files"]:
            name = relative(unit_file["file"])
            if area_of(name) is None:
                continue
            # A function is known by where it starts, so that the instantiations of one
            # template are one function: a branch or a condition outcome of a template is
            # reached when any instantiation reaches it.
            starts = {}
            for function in unit_file.get("functions", []):
                start = (function.get("start_line"), function.get("start_column"))
                starts[function["name"]] = start
                names.setdefault(start, function.get("demangled_name", function["name"]))
            ordinals = {}
            for line in unit_file["lines"]:
                at = (name, line["line_number"])
                function = starts.get(line.get("function_name", ""), line.get("function_name"))
                lines[at] = lines.get(at, False) or line["count"] > 0
                ordinal = ordinals.setdefault((at, line.get("function_name")), [0, 0])
                for branch in line.get("branches", []):
                    if branch.get("throw"):
                        thrown += 1
                        continue
                    key = at + (function, ordinal[0])
                    ordinal[0] += 1
                    branches[key] = branches.get(key, False) or branch["count"] > 0
                for condition in line.get("conditions", []):
                    key = at + (function, ordinal[1])
                    ordinal[1] += 1
                    missed_true = set(condition["not_covered_true"])
                    missed_false = set(condition["not_covered_false"])
                    if key in conditions:
                        missed_true &= conditions[key][1]
                        missed_false &= conditions[key][2]
                    conditions[key] = [condition["count"] // 2, missed_true, missed_false]
    return lines, branches, conditions, names, thrown


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: gcc_gate.py EXCLUSIONS REPORT...")
    excused = read_exclusions(sys.argv[1])
    lines, branches, conditions, names, thrown = gather(sys.argv[2:])
    misses = []
    totals = {"lines": [0, 0], "branches": [0, 0], "condition outcomes": [0, 0]}
    for at, run in lines.items():
        totals["lines"][0] += 1
        totals["lines"][1] += run
        if not run:
            misses.append((at, "line not run"))
    per_line = {}
    for key, taken in branches.items():
        totals["branches"][0] += 1
        totals["branches"][1] += taken
        entry = per_line.setdefault(key[:3], [0, []])
        entry[0] += 1
        if not taken:
            entry[1].append(key[3])
    for (file, line, function), (count, missed) in per_line.items():
        if missed:
            which = ", ".join(str(ordinal + 1) for ordinal in missed)
            misses.append(((file, line), f"branch {which} of {count} not taken "
                           f"(in {names.get(function, function)})"))
    for key, (count, missed_true, missed_false) in conditions.items():
        totals["condition outcomes"][0] += 2 * count
        totals["condition outcomes"][1] += 2 * count - len(missed_true) - len(missed_false)
        where = names.get(key[2], key[2])
        misses.extend((key[:2], f"condition {index + 1} of {count} not shown to decide it when "
                       f"{'true' if outcome else 'false'} (in {where})")
                      for index in range(count)
                      for outcome, missed in ((True, missed_true), (False, missed_false))
                      if index in missed)
    # An excused line counts neither way; an excuse GCC does not need is named, not refused,
    # since the other compiler may need it.
    missed_at = {at for at, _ in misses}
    left = sorted((at, text) for at, text in misses if at not in excused)
    for (file, line), text in left:
        print(f"{file}:{line}: {text}")
    for at in sorted(excused):
        if at not in lines:
            print(f"{at[0]}:{at[1]}: excused, and GCC counts nothing at this line")
        elif at not in missed_at:
            print(f"{at[0]}:{at[1]}: excused, and GCC misses nothing at this line")
    excused_counts = {"lines": [0, 0], "branches": [0, 0], "condition outcomes": [0, 0]}
    for at, run in lines.items():
        if at in excused:
            excused_counts["lines"][0] += 1
            excused_counts["lines"][1] += run
    for key, taken in branches.items():
        if key[:2] in excused:
            excused_counts["branches"][0] += 1
            excused_counts["branches"][1] += taken
    for key, (count, missed_true, missed_false) in conditions.items():
        if key[:2] in excused:
            excused_counts["condition outcomes"][0] += 2 * count
            excused_counts["condition outcomes"][1] += (2 * count - len(missed_true) -
                                                        len(missed_false))
    files = {}
    for (file, line), run in lines.items():
        if (file, line) not in excused:
            files.setdefault(file, [[0, 0], [0, 0], [0, 0]])[0][0] += 1
            files[file][0][1] += run
    for key, taken in branches.items():
        if key[:2] not in excused:
            files.setdefault(key[0], [[0, 0], [0, 0], [0, 0]])[1][0] += 1
            files[key[0]][1][1] += taken
    for key, (count, missed_true, missed_false) in conditions.items():
        if key[:2] not in excused:
            files.setdefault(key[0], [[0, 0], [0, 0], [0, 0]])[2][0] += 2 * count
            files[key[0]][2][1] += 2 * count - len(missed_true) - len(missed_false)
    print(f"{'file (reached of counted, excused lines left out)':<76} {'lines':>9} "
          f"{'branches':>9} {'outcomes':>9}")
    for file, counts in sorted(files.items()):
        print(f"{file:<76} " + " ".join(f"{hit:>4}/{count:<4}" for count, hit in counts))
    for what, (count, hit) in totals.items():
        count -= excused_counts[what][0]
        hit -= excused_counts[what][1]
        share = 100.0 * hit / count if count else 100.0
        print(f"{what}: {hit} of {count} ({share:.1f} %), {excused_counts[what][0]} excused")
    print(f"exception edges (gcov's throw branches) left out: {thrown}")
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
