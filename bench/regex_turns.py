#!/usr/bin/env python3
"""Runs regex_bench builds in turn, pinned alike, and prints processor times.

usage: regex_turns.py NAME=BINARY[,NAME=BINARY...] [RUNS] [CPUS] [FILTER]

Each run starts every binary once, one after the other, on the processors
CPUS (taskset; default 6). For each row it prints per binary the median
processor time over the runs and the median and range of its ratio to the
PCRE2 interpreter row of the same run of the same process (Kept/* and
Script/* rows against engine 1 of their case, Replace/* and Split/* rows
against engine 1), so a run that the machine's load slowed slows both sides
of its ratio alike.
"""
import collections
import json
import os
import statistics
import subprocess
import sys

DEFAULT_FILTER = 'BM_Kept|BM_Script/case:./engine:[01]$|BM_Replace|BM_Split'
UNIT_NS = {'ns': 1.0, 'us': 1e3, 'ms': 1e6, 's': 1e9}


def pcre_row(name):
    """The PCRE2 interpreter row a row is compared with (None for itself)."""
    head, _, engine = name.rpartition('/engine:')
    return None if engine == '1' else head + '/engine:1'


def run(binary, cpus, flt):
    out = subprocess.run(['taskset', '-c', cpus, binary, '--benchmark_filter=' + flt,
                          '--benchmark_min_time=0.2', '--benchmark_format=json'],
                         capture_output=True, text=True, check=True).stdout
    return {b['name']: b['cpu_time'] * UNIT_NS[b['time_unit']]
            for b in json.loads(out)['benchmarks']}


def main():
    binaries = dict(arg.split('=', 1) for arg in sys.argv[1].split(','))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    cpus = sys.argv[3] if len(sys.argv) > 3 else '6'
    flt = sys.argv[4] if len(sys.argv) > 4 else DEFAULT_FILTER
    times = collections.defaultdict(list)
    ratios = collections.defaultdict(list)
    names = []
    load_before = os.getloadavg()
    for _ in range(runs):
        for side, binary in binaries.items():
            t = run(binary, cpus, flt)
            for name, ns in t.items():
                if name not in names:
                    names.append(name)
                times[(name, side)].append(ns)
                ref = pcre_row(name)
                if ref in t:
                    ratios[(name, side)].append(ns / t[ref])
    for name in names:
        line = f'{name:30}'
        for side in binaries:
            tv = times.get((name, side))
            if not tv:
                continue
            line += f' | {side} {statistics.median(tv):12.1f} ns'
            rv = ratios.get((name, side))
            if rv:
                line += f' x{statistics.median(rv):.2f} ({min(rv):.2f}-{max(rv):.2f})'
        print(line)
    print('load average before', load_before, 'after', os.getloadavg())


if __name__ == '__main__':
    main()
