#!/usr/bin/env python3
"""Draws the folders of the sources from their #include lines and checks that they form layers.

Prints every circle between folders and every circle between files of one folder. With --check,
exits 1 when folders form a circle (circles inside one folder are reported, not refused).
"""
import argparse
import pathlib
import re
import sys

SOURCE_ROOTS = ["common", "platform", "resources", "tabrex", "chartle", "pagepull", "hivewand"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_includes(root):
    edges = {}
    for top in SOURCE_ROOTS:
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            name = path.relative_to(root).as_posix()
            targets = INCLUDE.findall(path.read_text(errors="replace"))
            edges[name] = [t for t in targets if (root / t).is_file()]
    return edges


def circles(graph):
    """Strongly connected components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(graph.get(start, ())))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(graph.get(child, ()))))
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.append(member)
                        if member == node:
                            break
                    if len(component) > 1:
                        found.append(sorted(component))
    return found


def folder(name):
    return name.rsplit("/", 1)[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--check", action="store_true", help="exit 1 on a circle of folders")
    parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args()
    edges = read_includes(pathlib.Path(args.root))

    folders = {}
    for source, targets in edges.items():
        for target in targets:
            if folder(source) != folder(target):
                folders.setdefault(folder(source), set()).add(folder(target))
    folder_circles = circles(folders)
    for members in folder_circles:
        print("folders in a circle: " + ", ".join(members))

    # A header and its .cpp are one node, so a file's own header is no circle.
    units = {}
    for source, targets in edges.items():
        unit = source.rsplit(".", 1)[0]
        for target in targets:
            other = target.rsplit(".", 1)[0]
            if other != unit and folder(source) == folder(target):
                units.setdefault(unit, set()).add(other)
    for members in circles(units):
        print("files of one folder in a circle: " + ", ".join(members))

    if args.check and folder_circles:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
