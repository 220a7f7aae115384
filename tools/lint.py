#!/usr/bin/env python3
"""Runs clang-tidy (the checks of .clang-tidy) over the product's sources.

  tools/lint.py --build DIR [--cache DIR] [--jobs N] [--since REF] [--mark REF] [FILE...]

DIR holds the compile_commands.json of a clang build (a g++ database carries
flags clang does not know). With no FILE every source of the product folders
is checked; a FILE that is a header checks the sources that include it.

A source that passed is remembered in the cache under a key made of the
clang-tidy version, .clang-tidy, the source's flags, its path in the checkout
and the contents of the source and of every header of the checkout it
includes, directly or not: a later run checks again only what changed. The key
holds no folder of the checkout, so every clone on the machine shares it. A
finding is never cached.

--since REF checks only the sources that are or include a file that differs
from the commit REF (committed since, changed or new in the checkout): the
sources of the last clean run are clean while neither they nor their headers
change. Every source is checked when REF is unknown, or when the lint's rules,
this script or the build's settings (a CMakeLists.txt or .cmake file of the
product) differ from it. --mark REF moves the tag REF to the checked-out
commit after a clean run of every source or of those since REF, when the
checkout holds no change. Exit status 0 clean, 1 findings, 2 usage.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCT_FOLDERS = ("platform", "regex", "board", "frame", "engine", "telephony", "services",
                   "simboard", "gui", "vttel", "tools", "include")
CLANG_TIDY = "clang-tidy-14"
# Cache entries not used for this long are removed.
CACHE_KEEP_SECONDS = 30 * 24 * 3600
INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def relative(path):
    return os.path.relpath(os.path.realpath(path), ROOT)


def is_product(rel):
    return rel.split(os.sep, 1)[0] in PRODUCT_FOLDERS


class IncludeClosure:
    """The headers of the checkout that a file reaches through #include "...",
    found by reading the files (every branch of a conditional counts)."""

    def __init__(self):
        self.direct = {}

    def includes(self, rel):
        if rel not in self.direct:
            found = []
            with open(os.path.join(ROOT, rel), "rb") as f:
                text = f.read()
            for name in INCLUDE.findall(text):
                name = name.decode("utf-8", "replace")
                for base in (ROOT, os.path.join(ROOT, os.path.dirname(rel))):
                    candidate = os.path.join(base, name)
                    if os.path.isfile(candidate):
                        found.append(relative(candidate))
                        break
            self.direct[rel] = found
        return self.direct[rel]

    def closure(self, rel):
        seen, pending = {rel}, [rel]
        while pending:
            for header in self.includes(pending.pop()):
                if header not in seen:
                    seen.add(header)
                    pending.append(header)
        return sorted(seen)


def flags_of(entry):
    """The compile command without its output and with the checkout's folder
    taken out, so that the key is the same in every clone."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        else:
            kept.append(arg.replace(ROOT, "."))
    return "\0".join(kept)


def file_bytes(rel):
    with open(os.path.join(ROOT, rel), "rb") as f:
        return f.read()


def cache_key(common, entry, rel, closure):
    h = hashlib.sha256(common)
    h.update(flags_of(entry).encode() + b"\0")
    for part in closure.closure(rel):
        data = file_bytes(part)
        h.update(b"%s\0%d\0" % (part.encode(), len(data)))
        h.update(data)
    return h.hexdigest()


def check(build, rel):
    header_filter = "^" + re.escape(ROOT) + "/(" + "|".join(PRODUCT_FOLDERS) + ")/"
    result = subprocess.run([CLANG_TIDY, "-p", build, "--quiet", "--header-filter=" + header_filter,
                             os.path.join(ROOT, rel)],
                            cwd=ROOT, capture_output=True, text=True, errors="replace")
    # Findings go to stdout; stderr holds clang-tidy's counts of them, and
    # its own errors.
    output = result.stdout.strip()
    if result.returncode == 0 and not output:
        return True, ""
    return False, output or result.stderr.strip()


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], capture_output=True, text=True,
                          errors="replace")


def changed_since(ref):
    """The files that differ from the commit ref, relative to the checkout,
    or None when ref is no commit of it."""
    if git("rev-parse", "--verify", "--quiet", ref + "^{commit}").returncode != 0:
        return None
    diff = git("diff", "--name-only", "-z", ref, "--")
    new = git("ls-files", "--others", "--exclude-standard", "-z")
    if diff.returncode != 0 or new.returncode != 0:
        return None
    return {f for f in (diff.stdout + new.stdout).split("\0") if f}


def changes_every_source(rel):
    """Whether a change of the file can change the lint of every source: its
    rules, this script, the build's settings of the product."""
    name = os.path.basename(rel)
    return rel in (".clang-tidy", "tools/lint.py") or (
        (name == "CMakeLists.txt" or name.endswith(".cmake")) and
        rel.split("/", 1)[0] not in ("tests", "bench", "fuzz"))


def mark_clean(ref):
    """Tags the checked-out commit as ref when the checkout holds no change."""
    status = git("status", "--porcelain")
    if status.returncode != 0 or status.stdout.strip():
        print(f"lint: the checkout holds changes; {ref} stays where it was", file=sys.stderr)
        return
    if git("tag", "-f", ref, "HEAD").returncode == 0:
        print(f"lint: {ref} marks this commit", file=sys.stderr)


def prune(cache):
    now = time.time()
    for name in os.listdir(cache):
        path = os.path.join(cache, name)
        try:
            if now - os.path.getmtime(path) > CACHE_KEEP_SECONDS:
                os.remove(path)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True, help="folder of compile_commands.json")
    default_cache = os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vttel-lint")
    parser.add_argument("--cache", default=default_cache)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--since", metavar="REF",
                        help="only the sources that a change since the commit REF touched")
    parser.add_argument("--mark", metavar="REF", help="tag a clean checkout's commit as REF")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if args.since and args.files:
        print("lint: --since takes no FILE", file=sys.stderr)
        return 2

    database = os.path.join(args.build, "compile_commands.json")
    try:
        with open(database) as f:
            entries = {relative(e["file"]): e for e in json.load(f)}
    except (OSError, ValueError) as e:
        print(f"lint: cannot read {database}: {e}", file=sys.stderr)
        return 2
    sources = sorted(rel for rel in entries if is_product(rel))
    closure = IncludeClosure()
    if args.since:
        changed = changed_since(args.since)
        if changed is None:
            print(f"lint: {args.since} is no commit here: every source", file=sys.stderr)
        elif any(changes_every_source(f) for f in changed):
            print(f"lint: the lint's rules or the build changed since {args.since}: every source",
                  file=sys.stderr)
        else:
            sources = [s for s in sources if changed.intersection(closure.closure(s))]
            print(f"lint: {len(changed)} files changed since {args.since}", file=sys.stderr)
    elif args.files:
        wanted = {relative(f) for f in args.files}
        sources = [s for s in sources if wanted.intersection(closure.closure(s))]
        if not sources:
            print("lint: no product source among or including: " + " ".join(args.files),
                  file=sys.stderr)
            return 2

    version = subprocess.run([CLANG_TIDY, "--version"], capture_output=True, check=True).stdout
    common = version + b"\0" + file_bytes(".clang-tidy") + b"\0"
    os.makedirs(args.cache, exist_ok=True)
    keys = {rel: cache_key(common, entries[rel], rel, closure) for rel in sources}
    todo = []
    for rel in sources:
        path = os.path.join(args.cache, keys[rel])
        if os.path.exists(path):
            os.utime(path)
        else:
            todo.append(rel)
    print(f"lint: {len(sources)} sources, {len(todo)} to check", file=sys.stderr)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for rel, (clean, output) in zip(todo, pool.map(lambda r: check(args.build, r), todo)):
            if clean:
                # A file edited while clang-tidy read it: the pass may be of
                # other contents than the key's, and is not remembered.
                if cache_key(common, entries[rel], rel, IncludeClosure()) == keys[rel]:
                    open(os.path.join(args.cache, keys[rel]), "w").close()
            else:
                failed.append(rel)
                print(output or f"{rel}: clang-tidy failed", flush=True)
    prune(args.cache)
    if failed:
        print(f"lint: findings in {len(failed)} sources: " + " ".join(failed), file=sys.stderr)
        return 1
    if args.mark and not args.files:
        mark_clean(args.mark)
    return 0


if __name__ == "__main__":
    sys.exit(main())
