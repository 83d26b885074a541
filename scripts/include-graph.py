#!/usr/bin/env python3
"""Prints the folder-level include graph of src/ and fails on a loop.

Usage: scripts/include-graph.py [--root DIR] [FOLDER...]

Every file belongs to its top-level folder under the root (files directly in
the root to "."), except that a FOLDER named as an argument is a node of its
own, so "platform/linux" can be told apart from "platform". The script exits
with status 1 when a loop passes through one of the named folders (with no
folders named: any loop), printing the loop and the include lines that make it.
Quoted includes resolve against the root first, then the including file's
folder; those that resolve to neither (generated headers) or outside the root are left out.
"""

import argparse
import re
import sys
from collections import deque
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp"}


def node_of(relative, named):
    """The graph node a path (relative to the root) belongs to."""
    text = relative.as_posix()
    best = None
    for folder in named:
        if text.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    if best is not None:
        return best
    return relative.parts[0] if len(relative.parts) > 1 else "."


def read_edges(root, named):
    """Maps (from node, to node) to the include lines that make that edge."""
    edges = {}
    nodes = set()
    root_resolved = root.resolve()
    for path in sorted(root.rglob("*")):
        if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
            continue
        relative = path.relative_to(root)
        source = node_of(relative, named)
        nodes.add(source)
        try:
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        except OSError as error:
            sys.exit(f"include-graph: cannot read {path}: {error}")
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            target = None
            for candidate in (root / included, path.parent / included):
                if candidate.is_file():
                    resolved = candidate.resolve()
                    # A header outside the root is no folder of the graph.
                    if resolved.is_relative_to(root_resolved):
                        target = node_of(resolved.relative_to(root_resolved), named)
                    break
            if target is None:
                continue
            if target != source:
                edges.setdefault((source, target), []).append(f"{relative}:{number} includes \"{included}\"")
    return nodes, edges


def components(nodes, successors):
    """Strongly connected components (Tarjan), each a sorted list."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    found = []
    counter = [0]

    def visit(start):
        # Iterative so that a deep graph cannot exhaust Python's recursion limit.
        work = [(start, iter(successors[start]))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(successors[child])))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                members = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    members.append(member)
                    if member == node:
                        break
                found.append(sorted(members))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return found


def shortest_loop(start, successors, within):
    """The shortest path start -> ... -> start inside one component."""
    previous = {}
    queue = deque([start])
    while queue:
        node = queue.popleft()
        for child in successors[node]:
            if child not in within:
                continue
            if child == start:
                path = [node]
                while path[-1] != start:
                    path.append(previous[path[-1]])
                path.reverse()
                return path + [start]
            if child not in previous:
                previous[child] = node
                queue.append(child)
    return [start]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent / "src")
    parser.add_argument("folders", nargs="*", help="folders (relative to the root) to check for loops")
    options = parser.parse_args()
    root = options.root
    if not root.is_dir():
        sys.exit(f"include-graph: {root} is not a folder")
    named = [folder.strip("/") for folder in options.folders]
    for folder in named:
        if not (root / folder).is_dir():
            sys.exit(f"include-graph: {root / folder} is not a folder")

    nodes, edges = read_edges(root, named)
    nodes.update(named)
    successors = {node: sorted({to for (frm, to) in edges if frm == node}) for node in nodes}
    for node in sorted(nodes):
        print(f"{node} -> {', '.join(successors[node]) if successors[node] else '(nothing)'}")

    checked = set(named) if named else nodes
    loops = 0
    for members in components(nodes, successors):
        if len(members) < 2:
            continue
        within = set(members)
        shown = set()
        for start in (member for member in members if member in checked):
            if start in shown:
                continue
            loops += 1
            path = shortest_loop(start, successors, within)
            shown.update(path)
            print(f"\nloop: {' -> '.join(path)}", file=sys.stderr)
            for frm, to in zip(path, path[1:]):
                for line in edges[(frm, to)]:
                    print(f"  {frm} -> {to}: {line}", file=sys.stderr)
    if loops:
        print(f"\ninclude-graph: {loops} include loop(s) through {', '.join(sorted(checked))}", file=sys.stderr)
        return 1
    print(f"\ninclude-graph: no include loop through {', '.join(sorted(checked))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
