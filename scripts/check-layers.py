#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a layer it must not know (docs/ARCHITECTURE.md,
"Layers"): includes point down, the feature layers do not include each other, and the template
engine includes nothing of the program but the platform layer.
Usage: scripts/check-layers.py [SOURCE_DIR]"""
import os
import re
import sys

BELOW_APP = {"platform", "model", "packs", "database", "engine"}
FEATURE_BASE = BELOW_APP | {"embedder", "app", "tasks"}
# What each layer may include besides itself.
ALLOWED = {
    "platform": set(),
    "embedder": {"platform"},
    "jinja": {"platform"},
    "model": {"platform"},
    "packs": {"platform", "model", "jinja"},
    "database": {"platform", "model"},
    "engine": {"platform", "model", "packs", "database"},
    "app": BELOW_APP | {"embedder"},
    "tasks": BELOW_APP | {"embedder", "app"},
    "plans": FEATURE_BASE,
    "progress": FEATURE_BASE,
    "clippings": FEATURE_BASE,
    "sync": FEATURE_BASE,
    "shell": FEATURE_BASE | {"plans", "progress", "clippings", "sync"},
}
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def layer_of(relative):
    """The layer of a path below src/ ("engine/day_store.hpp" -> "engine"); the embedder is a
    library of its own inside platform/, the package screens a part of the plans layer."""
    parts = relative.split("/")
    if parts[0] == "platform" and len(parts) > 2 and parts[1] == "embedder":
        return "embedder"
    return parts[0]


def violations(src):
    found = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".hpp", ".h")):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            own = layer_of(relative)
            if own not in ALLOWED:
                found.append(f"{relative}: folder {own!r} is no known layer")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = layer_of(m.group(1))
                    if target not in ALLOWED or target == own or target in ALLOWED[own]:
                        continue  # a header from outside src/ (generated, native) or an allowed layer
                    found.append(f"{relative}:{number}: {own} includes {m.group(1)} of {target}")
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    if not os.path.isdir(src):
        print(f"no source folder at {src}", file=sys.stderr)
        return 2
    found = violations(src)
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) against the layer order", file=sys.stderr)
        return 1
    print("every include points to an allowed layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
