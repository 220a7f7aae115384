#!/usr/bin/env python3
"""Checks the direction of the includes from what the compiler included.

  tools/include_direction.py --source DIR --build DIR --table TABLE
                             --own-rule-folders "FOLDER..." [--ninja PROGRAM]

Every object of a Ninja build records the files the compiler read for it
(Ninja keeps them: `ninja -t deps`). A source of a layer folder may reach
only the headers of its own folder and of the folders below it in the table
of cmake/VttelLayer.cmake, however the include was written: a digraph, a
comment inside the directive, a macro that builds the name, a file of
another extension in between. A header that no object of its own folder
includes is run through the preprocessor alone, with the flags of its
layer, so that its own includes are checked too.

TABLE is "folder:below below|folder:..." (each folder after those below it;
a folder may include its own files, those below it and, in turn, what they
may include). The folders with rules of their own (tests, tools, ...) are
not checked, and no layer folder may include their files but include/, when
the table names it. Files of the build folder and outside the source tree
(the system's headers) are not the table's. Exit status 0 clean, 1
findings, 2 usage or a build that is not complete.
"""

import argparse
import json
import os
import shlex
import subprocess
import sys

# The extensions of files that sources include, for the headers checked
# alone when no object of their folder includes them.
HEADER_EXTENSIONS = (".h", ".hh", ".hpp", ".inc", ".def", ".ipp")


class Table:
    """The units (folders) of the layers and what each may include."""

    def __init__(self, text, own_rule_folders, source):
        self.source = source
        self.own = set(own_rule_folders.split())
        self.may = {}
        for entry in filter(None, text.split("|")):
            folder, _, below = entry.partition(":")
            reach = {folder}
            for b in below.split():
                reach.add(b)
                reach |= self.may.get(b, set())
            self.may[folder] = reach

    def unit_of(self, rel):
        """The unit of a path relative to the source root: its folder when
        that is a unit, the folder with rules of its own that holds it, or
        None for a folder the table does not know."""
        folder = os.path.dirname(rel)
        if folder in self.may:
            return folder
        top = rel.split("/", 1)[0]
        if top in self.own and "/" in rel:
            return top
        return None

    def tree_path(self, path, build):
        """The path relative to the source root of a file the compiler read,
        or None for a file outside the tree or of a build folder."""
        real = os.path.realpath(os.path.join(build, path))
        if not real.startswith(self.source + os.sep):
            return None
        rel = os.path.relpath(real, self.source)
        top = rel.split(os.sep, 1)[0]
        if real.startswith(build + os.sep) or top == "build" or os.path.exists(
                os.path.join(self.source, top, "CMakeCache.txt")):
            return None
        return rel.replace(os.sep, "/")


def read_deps(ninja, build):
    """{object path relative to the build folder: (valid, [files read])}."""
    out = subprocess.run([ninja, "-C", build, "-t", "deps"], capture_output=True, text=True,
                         errors="replace", check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line.strip():
            current = None
        elif line.startswith((" ", "\t")):
            if current is not None:
                deps[current][1].append(line.strip())
        else:
            target, _, rest = line.partition(": #deps")
            current = os.path.normpath(target)
            deps[current] = (rest.rstrip().endswith("(VALID)"), [])
    return deps


def compile_entries(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        return json.load(f)


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def object_of(entry, build):
    out = entry.get("output")
    if out is None:
        args = arguments(entry)
        out = args[args.index("-o") + 1]
    return os.path.normpath(os.path.relpath(os.path.join(entry["directory"], out), build))


def target_of(obj):
    """The CMake target of an object ("x/CMakeFiles/<target>.dir/...")."""
    parts = obj.split(os.sep)
    for part in parts:
        if part.endswith(".dir"):
            return part[:-len(".dir")]
    return None


def preprocessed_includes(entry, header, source):
    """The files the preprocessor reads for header alone, with the flags of
    another source of its layer."""
    args, kept, skip = arguments(entry), [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif arg in ("-c", "-MD", "-MMD") or os.path.realpath(
                os.path.join(entry["directory"], arg)) == os.path.realpath(entry["file"]):
            continue
        else:
            kept.append(arg)
    command = kept + ["-x", "c++", "-M", "-MG", os.path.join(source, header)]
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True,
                            errors="replace")
    if result.returncode != 0:
        return None, result.stderr.strip()
    words = result.stdout.replace("\\\n", " ").split()
    return [w for w in words if not w.endswith(":")], ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--own-rule-folders", required=True)
    parser.add_argument("--ninja", default="ninja")
    args = parser.parse_args()
    source = os.path.realpath(args.source)
    build = os.path.realpath(args.build)
    table = Table(args.table, args.own_rule_folders, source)
    layers = {unit.split("/", 1)[0] for unit in table.may}

    try:
        entries = compile_entries(build)
        deps = read_deps(args.ninja, build)
    except (OSError, ValueError, subprocess.CalledProcessError) as e:
        print(f"include_direction: cannot read the build in {build}: {e}", file=sys.stderr)
        return 2

    findings, unbuilt = set(), []
    covered = set()  # headers that an object of their own unit included
    layer_entry = {}  # a compile entry of each layer's own sources
    objects = 0
    for entry in entries:
        obj = object_of(entry, build)
        rel = table.tree_path(entry["file"], build)
        if rel is not None:
            unit = table.unit_of(rel)
            if unit is None:
                findings.add(f"{rel}: its folder is not in the table of cmake/VttelLayer.cmake")
                continue
            shown = rel
        else:
            # A source the build generated (Qt's moc files): its target's.
            unit = target_of(obj)
            shown = os.path.relpath(os.path.realpath(entry["file"]), build)
        if unit not in table.may:
            continue  # a folder with rules of its own
        layer = unit.split("/", 1)[0]
        if rel is not None and layer in layers:
            layer_entry.setdefault(layer, entry)
        if obj not in deps or not deps[obj][0]:
            unbuilt.append(obj)
            continue
        objects += 1
        for path in deps[obj][1]:
            header = table.tree_path(path, build)
            if header is None or header == rel:
                continue
            to = table.unit_of(header)
            if to == unit:
                covered.add(header)
            elif to is None or to not in table.may[unit]:
                findings.add(f"{shown}: {unit} may not include "
                             f"{to or 'a folder not in the table'}: {header}")

    if unbuilt:
        print(f"include_direction: {len(unbuilt)} objects have no recorded includes (build "
              f"everything first), e.g. {unbuilt[0]}", file=sys.stderr)
        return 2

    alone = 0
    for unit in sorted(table.may):
        folder = os.path.join(source, unit)
        layer = unit.split("/", 1)[0]
        if not os.path.isdir(folder) or layer not in layer_entry:
            continue
        for name in sorted(os.listdir(folder)):
            header = f"{unit}/{name}"
            if not name.endswith(HEADER_EXTENSIONS) or header in covered:
                continue
            alone += 1
            included, error = preprocessed_includes(layer_entry[layer], header, source)
            if included is None:
                findings.add(f"{header}: the preprocessor failed on it alone: {error}")
                continue
            for path in included:
                other = table.tree_path(path, build)
                if other is None or other == header:
                    continue
                to = table.unit_of(other)
                if to is None or to not in table.may[unit]:
                    findings.add(f"{header}: {unit} may not include "
                                 f"{to or 'a folder not in the table'}: {other}")

    for finding in sorted(findings):
        print(finding)
    print(f"include_direction: {objects} objects and {alone} headers alone checked, "
          f"{len(findings)} findings", file=sys.stderr)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
