#!/usr/bin/env python3
"""Checks that the project's libraries form a one-way graph.

1. The link graph that `cmake --graphviz` writes has no cycle among the project's own libraries
   and programs; a cycle is named, library by library.
2. No source file includes a header of a project library that its own target does not link,
   directly or through the libraries it links.
3. A library that links JUCE's modules without windows (tinderbolt_juce_base) and not the GUI
   part (tinderbolt_juce) does not get the GUI part through another library either.

A header belongs to the target that lists it among its sources; else to the library that
compiles the .cpp file of the same name beside it; else to the library that compiles most of
the .cpp files of its folder. Headers that no library owns (a test program's own helpers) are
not checked.

    scripts/check_layers.py --build build        configure-time files of a build folder
    scripts/check_layers.py --dot G.dot [--sources S.json --root DIR]

S.json maps each target to its sources (paths relative to DIR). Exit status 1 on a finding.
"""

import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

NODE = re.compile(r'^\s*"(?P<id>[^"]+)"\s*\[\s*label\s*=\s*"(?P<label>[^"]*)"\s*,\s*shape\s*=\s*(?P<shape>\w+)')
EDGE = re.compile(r'^\s*"(?P<src>[^"]+)"\s*->\s*"(?P<dst>[^"]+)"')
INCLUDE = re.compile(r'^\s*#\s*include\s*"(?P<path>[^"]+)"', re.M)

# Shapes of the targets the project builds itself: executables, static and object libraries.
PROJECT_SHAPES = {"egg", "octagon", "hexagon"}
LIBRARY_SHAPES = {"octagon", "hexagon"}


def read_graph(dot_text):
    """The project's targets, which of them are libraries, and their direct link edges."""
    labels, shapes = {}, {}
    edges = collections.defaultdict(set)
    for line in dot_text.splitlines():
        if line.lstrip().startswith("legendNode"):
            continue
        node = NODE.match(line)
        if node:
            labels[node["id"]] = node["label"]
            shapes[node["id"]] = node["shape"]
            continue
        edge = EDGE.match(line)
        if edge:
            edges[edge["src"]].add(edge["dst"])

    def is_project(node_id):
        label = labels.get(node_id, "")
        return shapes.get(node_id) in PROJECT_SHAPES and "::" not in label and "/" not in label

    graph = {labels[n]: set() for n in labels if is_project(n)}
    libraries = {labels[n] for n in labels if is_project(n) and shapes[n] in LIBRARY_SHAPES}
    for src, dsts in edges.items():
        if src in labels and is_project(src):
            graph[labels[src]].update(labels[d] for d in dsts if d in labels and is_project(d))
    return graph, libraries


def find_cycles(graph):
    """Each knot of the graph (every strongly connected set of more than one target, or a target
    that links itself) as (its members, one cycle through them: a list of names, the first
    repeated last)."""
    index, low, on_stack, stack, knots = {}, {}, set(), [], []
    counter = [0]

    def connect(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                connect(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            knot = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                knot.add(member)
                if member == node:
                    break
            if len(knot) > 1 or node in graph.get(node, ()):
                knots.append(knot)

    sys.setrecursionlimit(max(1000, 4 * len(graph)))
    for node in sorted(graph):
        if node not in index:
            connect(node)

    cycles = []
    for knot in knots:
        # The shortest way back to the knot's first member, inside the knot.
        first = min(knot)
        paths, todo = {first: [first]}, [first]
        while todo:
            node = todo.pop(0)
            for nxt in sorted(graph.get(node, ())):
                if nxt == first:
                    todo = []
                    cycles.append((sorted(knot), paths[node] + [first]))
                    break
                if nxt in knot and nxt not in paths:
                    paths[nxt] = paths[node] + [nxt]
                    todo.append(nxt)
    return sorted(cycles)


GUI_FREE_JUCE = "tinderbolt_juce_base"
GUI_JUCE = "tinderbolt_juce"


def check_gui_free(graph, libraries):
    """Lines naming each library that chose JUCE without windows but reaches the GUI part.
    Programs are left out: they take whatever the libraries they link bring."""
    findings = []
    for library, links in sorted(graph.items()):
        if library not in libraries or GUI_FREE_JUCE not in links or GUI_JUCE in links:
            continue
        for nxt in sorted(links):
            if nxt != GUI_FREE_JUCE and GUI_JUCE in closure(graph, nxt):
                findings.append(f"{library} links {GUI_FREE_JUCE} but reaches the GUI modules ({GUI_JUCE}) through {nxt}")
                break
    return findings


def closure(graph, start):
    seen, todo = {start}, [start]
    while todo:
        for nxt in graph.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def header_owners(sources, libraries, root):
    """Header path -> owning library, by the rules of the module comment."""
    owners, file_target = {}, {}
    for target, files in sources.items():
        for f in files:
            file_target.setdefault(f, target)
            if f.endswith(".h"):
                owners[f] = target

    per_folder = collections.defaultdict(collections.Counter)
    for f, target in file_target.items():
        if f.endswith(".cpp") and target in libraries:
            per_folder[os.path.dirname(f)][target] += 1

    for folder, _, names in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.startswith(("build", ".")):
            continue
        for name in names:
            if not name.endswith(".h"):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, name))
            if rel in owners:
                continue
            twin = rel[:-2] + ".cpp"
            if file_target.get(twin) in libraries:
                owners[rel] = file_target[twin]
            elif per_folder.get(os.path.dirname(rel)):
                owners[rel] = per_folder[os.path.dirname(rel)].most_common(1)[0][0]
    return owners


def check_includes(graph, libraries, sources, root):
    """Lines naming each include of a library that the including file's target does not link."""
    owners = header_owners(sources, libraries, root)
    findings = []
    checked = {}
    for target, files in sorted(sources.items()):
        for f in files:
            checked.setdefault(f, target)
    for header, owner in owners.items():
        checked.setdefault(header, owner)

    for f, target in sorted(checked.items()):
        if target not in graph:
            continue
        try:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as stream:
                text = stream.read()
        except OSError:
            continue
        reach = closure(graph, target)
        for match in INCLUDE.finditer(text):
            included = os.path.normpath(match["path"])
            owner = owners.get(included)
            if owner is not None and owner in libraries and owner not in reach:
                findings.append(f"{f} ({target}) includes {included} of {owner}, which {target} does not link")
    return findings


def from_build(build):
    """The graph and the targets' sources of a configured build folder."""
    build = os.path.abspath(build)
    query = os.path.join(build, ".cmake", "api", "v1", "query", "codemodel-v2")
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, "a").close()
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, "graph.dot")
        subprocess.run(["cmake", f"--graphviz={dot}", "."], cwd=build, check=True, stdout=subprocess.DEVNULL)
        with open(dot, encoding="utf-8") as stream:
            dot_text = stream.read()

    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = max((f for f in os.listdir(reply) if f.startswith("index-")), key=lambda f: os.path.getmtime(os.path.join(reply, f)))
    with open(os.path.join(reply, index), encoding="utf-8") as stream:
        codemodel_file = json.load(stream)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel_file), encoding="utf-8") as stream:
        codemodel = json.load(stream)
    root = codemodel["paths"]["source"]

    sources = {}
    for configuration in codemodel["configurations"][:1]:
        for entry in configuration["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as stream:
                target = json.load(stream)
            files = []
            for source in target.get("sources", []):
                path = source["path"]
                if os.path.isabs(path):
                    if not path.startswith(root + os.sep):
                        continue
                    path = os.path.relpath(path, root)
                if path.endswith((".cpp", ".h")):
                    files.append(os.path.normpath(path))
            sources[target["name"]] = files
    return dot_text, sources, root


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", help="a configured build folder")
    parser.add_argument("--dot", help="a graph written by cmake --graphviz")
    parser.add_argument("--sources", help="JSON: target -> its sources, relative to --root")
    parser.add_argument("--root", help="the source tree of --sources")
    args = parser.parse_args(argv)

    if args.build:
        dot_text, sources, root = from_build(args.build)
    elif args.dot:
        with open(args.dot, encoding="utf-8") as stream:
            dot_text = stream.read()
        sources, root = {}, args.root or "."
        if args.sources:
            with open(args.sources, encoding="utf-8") as stream:
                sources = json.load(stream)
    else:
        parser.error("give --build or --dot")

    graph, libraries = read_graph(dot_text)
    failed = False

    for knot, cycle in find_cycles(graph):
        print("The link graph has a cycle: " + " -> ".join(cycle)
              + (f" (in a knot of {len(knot)}: " + ", ".join(knot) + ")" if len(knot) > len(cycle) - 1 else ""))
        failed = True

    for line in check_gui_free(graph, libraries):
        print(line)
        failed = True

    if sources:
        findings = check_includes(graph, libraries, sources, root)
        for line in findings:
            print(line)
        failed = failed or bool(findings)

    if not failed:
        print(f"{len(graph)} targets ({len(libraries)} libraries): no cycle, no GUI below its layer"
              + (", every include is of a linked library" if sources else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
