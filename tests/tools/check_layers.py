#!/usr/bin/env python3
"""Fails when a library includes a header of a layer above it, or names another library's
header without its library prefix.

Usage: check_layers.py <source root>
"""
import os
import re
import sys

# The tessel layers, lowest first: each may include its own headers and those below it.
TESSEL = ["molbase", "nexus", "tesseldb", "tesselgen", "tesselscript", "tesselct", "tesseleval", "tessel"]


def below(lib):
    return set(TESSEL[: TESSEL.index(lib) + 1])


# Folder (relative to the root) -> the libraries its sources may include.
RULES = {
    "include/molbase": below("molbase"),
    "lib/molbase": below("molbase"),
    "include/nexus": below("nexus"),
    "lib/nexus": below("nexus"),
    "dtdkit": {"dtdkit"},
    "rnaml": {"dtdkit", "rnaml", "molbase"},
    "cladon": {"molbase", "dtdkit", "rnaml", "cladon"},
    "ffexport": {"molbase", "ffexport"},
    "tools": below("tesseldb"),
}
for lib in TESSEL[2:]:
    RULES["src/" + lib] = below(lib)
# The RNAML model files of the evaluator read and write through the RNAML libraries.
for lib in TESSEL[TESSEL.index("tesseleval"):]:
    RULES["src/" + lib] |= {"rnaml"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCES = (".cpp", ".h", ".hpp", ".def", ".l", ".y")


def known_library(prefix):
    return prefix in TESSEL or prefix in {"dtdkit", "cladon", "ffexport"} or prefix.startswith("rnaml")


def rule_for(rel):
    best = None
    for folder in RULES:
        if rel == folder or rel.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(root):
    faults = []
    for folder in sorted(RULES):
        top = os.path.join(root, folder)
        for d, _, files in os.walk(top):
            for f in files:
                if not f.endswith(SOURCES):
                    continue
                path = os.path.join(d, f)
                rel = os.path.relpath(path, root)
                allowed = RULES[rule_for(rel)]
                text = open(path, encoding="utf-8", errors="replace").read()
                for n, line in enumerate(text.split("\n"), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    name = m.group(1)
                    prefix = name.split("/")[0] if "/" in name else None
                    if prefix and known_library(prefix):
                        family = "rnaml" if prefix.startswith("rnaml") else prefix
                        if family not in allowed and prefix not in allowed:
                            faults.append(f"{rel}:{n}: includes {name}, a layer above it")
                    elif folder.startswith("src/") and prefix is None:
                        # Inside the tessel libraries every header names its library.
                        if not os.path.exists(os.path.join(d, name)):
                            faults.append(f"{rel}:{n}: includes {name} without its library")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    faults = check(root)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} include(s) cross the layers upwards")
        return 1
    print("include layers: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
