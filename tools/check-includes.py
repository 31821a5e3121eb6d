#!/usr/bin/env python3
"""Checks the folder graph against docs/ARCHITECTURE.md.

The table under "## Folders and what they may use" is the input: each row
names one or more folders (`engine/`) and, in its last column, the folders
their code may include (`platform`, ...) or "everything". Every
`#include "folder/..."` from one folder into another must be allowed by its
row, every folder with C++ sources must have a row, and the allowed uses of
the product folders must form no cycle. Prints what breaks the rules and
exits 1, else prints a one-line summary.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
SOURCES = (".h", ".hpp", ".cpp", ".c")
IGNORED = {"build", "cmake", "docs", "examples"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"')
NAME = re.compile(r"`([A-Za-z0-9_]+)/?`")


def read_table():
    """{folder: set of folders it may include, or None for everything}."""
    with open(DOC, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("## Folders and what they may use")
    except ValueError:
        sys.exit(f"{DOC}: no section '## Folders and what they may use'")
    table = {}
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        if not line.startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        folders = NAME.findall(cells[0])
        if not folders:
            continue  # the header and its rule
        uses = cells[-1]
        allowed = None if "everything" in uses else set(NAME.findall(uses))
        for folder in folders:
            table[folder] = allowed
    if not table:
        sys.exit(f"{DOC}: the folder table is empty")
    return table


def find_cycle(table):
    """A cycle among the allowed uses of the folders, or None."""
    graph = {f: sorted(u) for f, u in table.items() if u is not None}
    state = {}

    def visit(node, path):
        state[node] = 1
        for nxt in graph.get(node, []):
            if state.get(nxt) == 1:
                return path[path.index(nxt):] + [nxt] if nxt in path else path + [nxt]
            if nxt not in state:
                found = visit(nxt, path + [nxt])
                if found:
                    return found
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node, [node])
            if found:
                return found
    return None


def main():
    table = read_table()
    errors = []
    cycle = find_cycle(table)
    if cycle:
        errors.append("the table allows a cycle: " + " -> ".join(cycle))
    for folder, allowed in table.items():
        for used in allowed or ():
            if used not in table:
                errors.append(f"the row of {folder}/ names {used}/, which has no row")

    checked = 0
    for top in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, top)
        if top.startswith(".") or top in IGNORED or not os.path.isdir(path):
            continue
        files = []
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames[:] = [d for d in dirnames if not d.startswith(".")]
            files += [os.path.join(dirpath, n) for n in filenames if n.endswith(SOURCES)]
        if not files:
            continue
        if top not in table:
            errors.append(f"{top}/ has sources but no row in the folder table of docs/ARCHITECTURE.md")
            continue
        allowed = table[top]
        for file in sorted(files):
            with open(file, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    used = m.group(1)
                    checked += 1
                    if used == top or allowed is None or used not in table:
                        continue  # own folder, a folder that may use everything, or not one of ours
                    if used not in allowed:
                        rel = os.path.relpath(file, ROOT)
                        errors.append(f"{rel}:{number}: {top}/ may not include {used}/ ({line.strip()})")
    for e in errors:
        print(e)
    if errors:
        print(f"include check: {len(errors)} problem(s)")
        return 1
    print(f"include check: {checked} includes in {len(table)} folders follow docs/ARCHITECTURE.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
