#!/usr/bin/env python3
"""The layer check: no include, and no library link, runs up the product's layers.

From the ground: platform (with platform/qt); feedback and resources; formats and filesys;
link; the destination switch (dest), which sits above link and formats; core, and beside it
the transfers (transfer); app;
tools. A file may include files of its own layer or of any layer below it; tools may include
anything. Every `#include "..."` of the product folders is read; with --targets, so is every
direct link between the product's libraries that CMake wrote at configure time, and each
library must compile the files of one layer only.

    tests/layers/check_layers.py [--root SOURCE_DIR] [--targets BUILD_DIR/tests/layers/targets.txt]

Exit status 0 when every include and link goes down or sideways, 1 otherwise, with one line
for each offender naming the file and line (or the library) and both layers.
"""

import argparse
import fnmatch
import os
import re
import sys

# Layers from the ground, by the folder a file lies in (the first that matches).
LAYERS = [
    ("platform", 0, "platform"),
    ("feedback", 1, "feedback"),
    ("resources", 1, "resources"),
    ("formats", 2, "formats"),
    ("filesys", 2, "filesys"),
    ("link", 3, "link"),
    ("dest", 4, "destination switch"),
    ("core", 5, "core"),
    ("transfer", 5, "transfer"),
    ("mount", 5, "mount"),
    ("app", 6, "app"),
    ("tools", 7, "tools"),
]

# The folders whose includes are checked; tools may include anything.
PRODUCT_FOLDERS = [
    "platform", "feedback", "resources", "formats", "filesys", "link", "dest", "core", "transfer",
    "mount", "app",
]

# Top-level folders that hold no product code: they may hold sources without a layer.
OUTSIDE_PRODUCT = {"tests", "bench", "packaging", "docs", "cmake"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    """(rank, name) of a path relative to the source root, or None outside the layers."""
    for pattern, rank, name in LAYERS:
        if fnmatch.fnmatchcase(path, pattern + "/*"):
            return rank, name
    return None


def product_files(root):
    for folder in PRODUCT_FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def is_build_tree(path):
    return os.path.isfile(os.path.join(path, "CMakeCache.txt"))


def holds_sources(path):
    for _, _, filenames in os.walk(path):
        if any(name.endswith(SOURCE_SUFFIXES) for name in filenames):
            return True
    return False


def check_folders(root):
    """A top-level folder with sources in it must be placed in a layer: a new folder would
    otherwise escape the check whatever it includes."""
    placed = {pattern.split("/")[0] for pattern, _, _ in LAYERS}
    problems = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if (name.startswith(".") or not os.path.isdir(path) or name in placed
                or name in OUTSIDE_PRODUCT or is_build_tree(path)):
            continue
        if holds_sources(path):
            problems.append(
                f"{name}/: a folder of sources in no layer: place it in the layers "
                f"(tests/layers/check_layers.py) or outside the product"
            )
    return problems


def check_includes(root):
    problems = []
    for path in product_files(root):
        own = layer_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                included = m.group(1)
                # A name without a layer folder is looked up beside the including file.
                if layer_of(included) is None:
                    beside = os.path.normpath(os.path.join(os.path.dirname(path), included))
                    if os.path.isfile(os.path.join(root, beside)):
                        included = beside.replace(os.sep, "/")
                theirs = layer_of(included)
                if theirs is None or theirs[0] <= own[0]:
                    continue
                problems.append(
                    f"{path}:{number}: includes {included}: {own[1]} (layer {own[0]}) "
                    f"may not include {theirs[1]} (layer {theirs[0]})"
                )
    return problems


def check_targets(targets_file):
    """Lines of `name<TAB>source;source...<TAB>linked;linked...`, sources relative to the root.

    A library compiles the files of one layer, and that is its layer."""
    targets = {}
    problems = []
    with open(targets_file, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3:
                continue
            name, sources, links = fields
            sources = [s for s in sources.split(";") if layer_of(s)]
            if not sources:
                continue
            layers = sorted(set(layer_of(s) for s in sources))
            if len(layers) > 1:
                problems.append(
                    f"library {name}: compiles files of several layers: "
                    + ", ".join(f"{layer} (layer {rank})" for rank, layer in layers)
                )
            rank, layer = layers[-1]
            targets[name] = (rank, layer, [l for l in links.split(";") if l])
    for name, (rank, layer, links) in sorted(targets.items()):
        for linked in links:
            if linked in targets and targets[linked][0] > rank:
                problems.append(
                    f"library {name}: links {linked}: {layer} (layer {rank}) may not link "
                    f"{targets[linked][1]} (layer {targets[linked][0]})"
                )
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")))
    parser.add_argument("--targets", help="the library links CMake wrote (tests/layers/targets.txt)")
    args = parser.parse_args(argv)

    problems = check_folders(args.root) + check_includes(args.root)
    if args.targets:
        problems += check_targets(args.targets)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layer problem(s); the layers: docs/layers.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
