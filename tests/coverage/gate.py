#!/usr/bin/env python3
"""The coverage gate: every line, branch and MC/DC condition of the system's code, or an entry of
the exclusion file that names it.

gate.py SOURCE_DIR EXPORT_JSON EXPORT_LCOV EXCLUSIONS

EXPORT_JSON and EXPORT_LCOV are `llvm-cov export` in its text (JSON) and lcov formats, run from
SOURCE_DIR so that files are named from the repository's root. Lines are taken from the lcov
form (llvm-cov's own count per line), branches and MC/DC conditions from the JSON form. A branch
or a decision that several instantiations of a template share counts once: a side or a condition
is covered when any instantiation covers it.

EXCLUSIONS: `#` comments and blank lines are ignored; every other line is
`<repo-relative path>:<line>: <reason>` and excuses every line, branch and condition measured at
that source line. An entry that excuses nothing fails the gate as well as a miss: a stale entry
says something untrue.

Prints a summary per file and per area, then each miss; the status is 0 when nothing is missed
and no entry is stale, 1 otherwise, 2 when an input cannot be read.
"""

import json
import os
import re
import sys

# The system's code; the tests and the board's host are not gated.
AREAS = [
    ("output/include", "output/include/"),
    ("platform/src", "platform/src/"),
    ("modules", "4-ComponentImplementations/"),
    ("No_Port_Driver", "platform/host/No_Port_Driver.cpp"),
    ("POSIX host", "platform/host/posix/"),
]
SOURCE_SUFFIXES = (".cpp", ".ipp")  # each must be measured; a header may hold no code at all


def area_of(path):
    for name, prefix in AREAS:
        if path == prefix or (prefix.endswith("/") and path.startswith(prefix)):
            return name
    return None


def read_exclusions(path):
    entries = {}
    problems = []
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            match = re.fullmatch(r"([^:\s]+):([0-9]+): (\S.*)", stripped)
            if not match:
                problems.append(f"{path}:{number}: not <path>:<line>: <reason>: {stripped}")
                continue
            key = (match.group(1), int(match.group(2)))
            if key in entries:
                problems.append(f"{path}:{number}: {key[0]}:{key[1]} is listed twice")
            entries[key] = match.group(3)
    return entries, problems


def read_lcov_lines(path):
    lines = {}
    current = None
    with open(path, encoding="utf-8") as text:
        for line in text:
            line = line.rstrip("\n")
            if line.startswith("SF:"):
                current = os.path.normpath(line[3:])
                lines.setdefault(current, {})
            elif line.startswith("DA:") and current is not None:
                number, count = line[3:].split(",")[:2]
                table = lines[current]
                table[int(number)] = max(table.get(int(number), 0), int(count))
    return lines


class SourceText:
    def __init__(self, root):
        self.root = root
        self.files = {}

    def span(self, path, line_start, col_start, line_end, col_end):
        if path not in self.files:
            try:
                with open(os.path.join(self.root, path), encoding="utf-8") as text:
                    self.files[path] = text.read().split("\n")
            except OSError:
                self.files[path] = []
        lines = self.files[path]
        if not 0 < line_start <= len(lines):
            return "?"
        if line_start == line_end:
            piece = lines[line_start - 1][col_start - 1 : col_end - 1]
        else:
            piece = lines[line_start - 1][col_start - 1 :] + " ..."
        piece = " ".join(piece.split())
        if len(piece) <= 2:  # the ':' of a range for, say: the line tells which
            piece += f"` in `{lines[line_start - 1].strip()}"
        return piece


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    root, export_json, export_lcov, exclusions_path = sys.argv[1:]
    try:
        with open(export_json, encoding="utf-8") as text:
            export = json.load(text)
        line_counts = read_lcov_lines(export_lcov)
        exclusions, problems = read_exclusions(exclusions_path)
    except (OSError, ValueError) as error:
        print(f"coverage gate: {error}", file=sys.stderr)
        return 2
    source = SourceText(root)

    # Per file: lines {line: count}, branch sides {(span, side): covered}, conditions.
    files = {}
    for data in export["data"]:
        for entry in data["files"]:
            path = os.path.normpath(entry["filename"])
            if area_of(path) is None:
                continue
            record = files.setdefault(path, {"sides": {}, "conditions": {}})
            for branch in entry["branches"]:
                span = tuple(branch[0:4])
                for side, count in (("true", branch[4]), ("false", branch[5])):
                    key = (span, side)
                    record["sides"][key] = record["sides"].get(key, False) or count > 0
            spans_in = sorted({tuple(b[0:4]) for b in entry["branches"]})
            for decision in entry["mcdc_records"]:
                start, end = tuple(decision[0:2]), tuple(decision[2:4])
                covered = decision[-1]
                inside = [s for s in spans_in if start <= (s[0], s[1]) and (s[2], s[3]) <= end]
                for index, is_covered in enumerate(covered):
                    span = inside[index] if index < len(inside) else (start[0], start[1]) * 2
                    key = (start, end, index, span)
                    record["conditions"][key] = record["conditions"].get(key, False) or is_covered

    # Every source file of the system must have been measured.
    missing = []
    for _, prefix in AREAS:
        top = os.path.join(root, prefix)
        candidates = [prefix] if os.path.isfile(top) else []
        if os.path.isdir(top):
            for folder, _, names in os.walk(top):
                for name in names:
                    candidates.append(os.path.relpath(os.path.join(folder, name), root))
        for path in candidates:
            if path.endswith(SOURCE_SUFFIXES) and path not in files:
                missing.append(path)

    misses = []  # (path, line, text)
    used = set()
    totals = {}

    def note(path, line, text):
        key = (path, line)
        if key in exclusions:
            used.add(key)
            return 0
        misses.append((path, line, text))
        return 1

    rows = []
    for path in sorted(files):
        record = files[path]
        lines = line_counts.get(path, {})
        missed_lines = sum(note(path, n, "line never run") for n, c in sorted(lines.items()) if c == 0)
        missed_sides = 0
        for (span, side), covered in sorted(record["sides"].items()):
            if not covered:
                text = source.span(path, *span)
                missed_sides += note(path, span[0], f"column {span[1]}: `{text}` never {side}")
        missed_conditions = 0
        for (start, end, index, span), covered in sorted(record["conditions"].items()):
            if not covered:
                text = source.span(path, *span)
                missed_conditions += note(
                    path,
                    span[0],
                    f"column {span[1]}: condition {index + 1} `{text}` of the decision at "
                    f"{start[0]}:{start[1]} not shown to matter alone (no MC/DC pair)",
                )
        counts = (
            (len(lines) - missed_lines, len(lines)),
            (len(record["sides"]) - missed_sides, len(record["sides"])),
            (len(record["conditions"]) - missed_conditions, len(record["conditions"])),
        )
        rows.append((path, counts))
        area = totals.setdefault(area_of(path), [[0, 0], [0, 0], [0, 0]])
        for total, (done, count) in zip(area, counts):
            total[0] += done
            total[1] += count

    def cell(done, count):
        return f"{done:>4}/{count:<4} {100.0 * done / count if count else 100.0:6.2f}%"

    width = max([len(path) for path, _ in rows] + [30])
    header = f"{'file (excused items count as covered)':<{width}}  {'lines':>17}  {'branches':>17}  {'MC/DC conditions':>17}"
    print(header)
    print("-" * len(header))
    for path, counts in rows:
        print(f"{path:<{width}}  " + "  ".join(cell(*c) for c in counts))
    print("-" * len(header))
    for name, _ in AREAS:
        if name in totals:
            print(f"{name:<{width}}  " + "  ".join(cell(*c) for c in totals[name]))

    stale = sorted(set(exclusions) - used)
    failed = False
    if problems or missing or misses or stale:
        failed = True
        print("\nThe coverage gate fails:")
    for problem in problems:
        print(f"  {problem}")
    for path in missing:
        print(f"  {path}: not measured at all: no test program of the coverage build links it")
    for path, line, text in misses:
        print(f"  {path}:{line}: {text}")
    for path, line in stale:
        print(
            f"  {exclusions_path}: {path}:{line} excuses nothing that is missed: "
            f"the entry is stale ({exclusions[(path, line)]})"
        )
    if not failed:
        print("\nThe coverage gate passes: every line, branch and MC/DC condition of the system's code.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
