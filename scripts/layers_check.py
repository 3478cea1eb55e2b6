#!/usr/bin/env python3
"""Checks that every #include "..." of the tree's C++ files goes to the file's own folder or to a folder below it
in LAYERS, so that no folder includes one above it and no two folders include each other.

A folder belongs to the longest entry of LAYERS that is it or holds it ("." only the files at the top); the
includes within one entry are not checked. MuJoCo (#include <mujoco/...>) is included only below MUJOCO_HOMES:
everything else uses the physics world's operations. Usage: layers_check.py [TREE] (default: this script's tree). Exit 0 when every include goes downwards, 1 naming each one that does
not (and each folder LAYERS does not place)."""
import os
import re
import sys

# top to bottom: an entry may include only the entries after it
LAYERS = [
    "tests",
    "fuzz",
    "bench",
    "tools",
    ".",  # run_player.cpp
    "sim",  # the stand-in's program and its cycle (server, options)
    "sim/watch",  # the live view: serves the replay page
    "sim/replay",
    "sim/record",
    "sim/game",
    "sim/link",
    "sim/worlds",
    "sim/worlds/physics",
    "sim/field",
    "sim/log",
    "agent",
    "decision_maker",
    "skills",
    "behavior",
    "modeling",
    "perception",
    "action",
    "communication",
    "represetations",
    "utils",
]
SKIPPED = {"third_party", "node_modules", ".git"}
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')
# the physics world and its own tests: the only folders that include MuJoCo
MUJOCO_HOMES = ("sim/worlds/physics", "tests/sim/worlds/physics")
MUJOCO = re.compile(r"\s*#\s*include\s*<mujoco/")


def layer_of(folder):
    if folder == ".":
        return "."
    best = None
    for entry in LAYERS:
        if entry != "." and (folder == entry or folder.startswith(entry + "/")):
            if best is None or len(entry) > len(best):
                best = entry
    return best


def main():
    # the tree checked: this script's, or the one named
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rank = {entry: k for k, entry in enumerate(LAYERS)}
    faults = []
    files = 0
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED and not d.startswith("build"))
        here = os.path.relpath(folder, root)
        for name in sorted(names):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            files += 1
            path = os.path.join(here, name) if here != "." else name
            source = layer_of(here)
            if source is None:
                faults.append(f"{path}: its folder {here} has no place in LAYERS of scripts/layers_check.py")
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if MUJOCO.match(line) and not any(here == h or here.startswith(h + "/") for h in MUJOCO_HOMES):
                        faults.append(f"{path}:{number}: includes MuJoCo outside {' and '.join(MUJOCO_HOMES)}")
                    match = INCLUDE.match(line)
                    if not match or not os.path.exists(os.path.join(root, match.group(1))):
                        continue
                    target = layer_of(os.path.dirname(match.group(1)) or ".")
                    if target is None or target == source:
                        continue
                    if rank[target] < rank[source]:
                        faults.append(f"{path}:{number}: includes {match.group(1)}, of {target}, above {source}")
    if faults:
        print("layers check: includes that go upwards (LAYERS in scripts/layers_check.py) or to MuJoCo outside its "
              "homes:", file=sys.stderr)
        for fault in faults:
            print("  " + fault, file=sys.stderr)
        return 1
    print(f"layers check: the includes of {files} files go downwards through {len(LAYERS)} layers, MuJoCo's only in "
          f"{' and '.join(MUJOCO_HOMES)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
