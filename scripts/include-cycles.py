#!/usr/bin/env python3
"""Lists include cycles in src/: between units (a .h with its .cpp, and its
private header X_p.h if it has one) and between folders. Exits 1 when there
is one, 0 when there is none."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def unit_of(path):
    unit = os.path.splitext(path)[0]
    return unit[:-2] if unit.endswith("_p") else unit


def units():
    edges = {}
    for folder, _, files in os.walk(ROOT):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            unit = unit_of(os.path.relpath(path, ROOT))
            with open(path, encoding="utf-8") as f:
                text = f.read()
            targets = edges.setdefault(unit, set())
            for inc in INCLUDE.findall(text):
                if os.path.exists(os.path.join(ROOT, inc)):
                    target = unit_of(inc)
                    if target != unit:
                        targets.add(target)
    return edges


def cycles(edges):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    unit_edges = units()
    folder_edges = {}
    for unit, targets in unit_edges.items():
        here = unit.split("/")[0]
        for t in targets:
            there = t.split("/")[0]
            if there != here:
                folder_edges.setdefault(here, set()).add(there)
    bad = False
    for kind, edges in (("units", unit_edges), ("folders", folder_edges)):
        for part in cycles(edges):
            bad = True
            print(f"include cycle between {kind}: " + " <-> ".join(part))
    if not bad:
        print("no include cycles")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
