#!/usr/bin/env python3
"""Processor time of "Http(" against curl: whole processes, the same fetches.

  bench/http_vs_curl.py [--cpus A,B] [--server-cpus C,D] [--rounds N]
                        [--fetches N] [--mb N] [--chunked] [--before VTSRUN]
                        [VTSRUN]

Starts nginx (one worker) with the test servers helper, serves a file of
--mb MB (default 5) and runs, in turn, --rounds times (default 7):
  - vtsrun on a script that fetches the file --fetches times (default 20)
    with "Http(" into one variable (the body is kept, as a script keeps it);
  - one curl process fetching the same URL --fetches times, each on a
    connection of its own ("Connection: close", as "Http(" asks), the bodies
    written to /dev/null.
With --chunked nginx sends the file in chunks (its "/chunked/" location).
Both are pinned with taskset to the processors --cpus (default: the last
two of the machine), nginx's processes to --server-cpus (default: the two
before those). Each run's processor time (user + system) and minor page
faults come from wait4, for the whole process; the medians and ranges are
printed, with the ratio vtsrun / curl of the medians, the start-ups (an
empty script; curl fetching an empty file once) apart, and the load average
before and after. VTSRUN defaults to build/bench/tools/vtsrun (a Release
build); --before names another vtsrun (an older build) run in turn with
the others on the same script.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
HELPER = os.path.join(ROOT, "tests", "servers", "test_servers.py")


def read_state(path):
    values = {}
    with open(path) as f:
        for line in f:
            kind, key, value = line.rstrip("\n").split(" ", 2)
            values[key] = value
    return values


def pin_tree(pid, cpus):
    """Pins a process, its threads and its children (nginx's worker)."""
    subprocess.run(["taskset", "-a", "-p", "-c", cpus, str(pid)], check=True,
                   stdout=subprocess.DEVNULL)
    children = "/proc/%d/task/%d/children" % (pid, pid)
    if os.path.exists(children):
        for child in open(children).read().split():
            pin_tree(int(child), cpus)


def measured(argv, cwd, quiet):
    """Runs argv to its end: (processor ms, minor page faults). A quiet
    program must print nothing (the script prints only what went wrong);
    the others print to /dev/null."""
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE if quiet else null,
                                stderr=subprocess.STDOUT if quiet else null)
        out = proc.stdout.read() if quiet else b""
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0 or out:
        raise SystemExit("failed (%d): %s\n%s" % (proc.returncode, " ".join(argv),
                                                   out.decode(errors="replace")))
    return (usage.ru_utime + usage.ru_stime) * 1000.0, usage.ru_minflt


FETCH_SCRIPT = """b = ""
h = ""
n = 0
i = 0
while(i < %(fetches)d)
{
r = Http("GET", "%(url)s", 0, "", b, h)
if(r == %(size)d)
{
n = n + 1
}
i = i + 1
}
if(n != %(fetches)d)
{
SetPrintTo("")
Print("fetches whole: " + n)
}
return(0)
"""


def summary(values):
    return "%.1f (%.1f-%.1f)" % (statistics.median(values), min(values), max(values))


def main():
    ncpu = os.cpu_count()
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpus", default="%d,%d" % (ncpu - 2, ncpu - 1))
    parser.add_argument("--server-cpus", default="%d,%d" % (ncpu - 4, ncpu - 3))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--fetches", type=int, default=20)
    parser.add_argument("--mb", type=int, default=5)
    parser.add_argument("--before")
    parser.add_argument("--chunked", action="store_true")
    parser.add_argument("vtsrun", nargs="?",
                        default=os.path.join(ROOT, "build", "bench", "tools", "vtsrun"))
    args = parser.parse_args()
    vtsrun = os.path.abspath(args.vtsrun)
    if not os.access(vtsrun, os.X_OK):
        raise SystemExit("no vtsrun at %s (build it, or pass its path)" % vtsrun)
    work = tempfile.mkdtemp(prefix="vttel-http-vs-curl-")
    state = os.path.join(work, "servers.state")
    subprocess.run([sys.executable, HELPER, "start", "nginx", "--state", state], check=True,
                   stdout=subprocess.DEVNULL)
    try:
        nginx = read_state(state)
        pin_tree(int(nginx["pid"]), args.server_cpus)
        size = args.mb * 1024 * 1024
        # Printable bytes, in which the chunked location's includes find
        # nothing to do.
        name = "chunked/big.bin" if args.chunked else "big.bin"
        with open(os.path.join(nginx["folder"], "www", name), "wb") as f:
            f.write(bytes(ord("a") + i % 26 for i in range(256)) * (size // 256))
        open(os.path.join(nginx["folder"], "www", "empty.bin"), "wb").close()
        url = "http://127.0.0.1:%s/" % nginx["port"]
        with open(os.path.join(work, "fetch.vts"), "w") as f:
            f.write(FETCH_SCRIPT % {"fetches": args.fetches, "url": url + name, "size": size})
        with open(os.path.join(work, "empty.vts"), "w") as f:
            f.write("return(0)\n")
        pin = ["taskset", "-c", args.cpus]
        curl = pin + ["curl", "-s", "-f", "-H", "Connection: close"]
        sides = {
            "vtsrun": pin + [vtsrun, "fetch.vts"],
            "curl": curl + [url + name] * args.fetches,
            "vtsrun start-up": pin + [vtsrun, "empty.vts"],
            "curl start-up": curl + [url + "empty.bin"],
        }
        if args.before:
            sides["vtsrun before"] = pin + [os.path.abspath(args.before), "fetch.vts"]
        load_before = os.getloadavg()
        runs = {name: ([], []) for name in sides}
        for _ in range(args.rounds):
            for name, argv in sides.items():
                ms, faults = measured(argv, work, argv[3] != "curl")
                runs[name][0].append(ms)
                runs[name][1].append(faults)
        load_after = os.getloadavg()
        print("%d fetches of %d MB%s from nginx (processors %s; nginx on %s), %d rounds in turn"
              % (args.fetches, args.mb, " in chunks" if args.chunked else "", args.cpus,
                 args.server_cpus, args.rounds))
        print("%-16s %-24s %s" % ("", "processor ms", "minor page faults"))
        for name, (ms, faults) in runs.items():
            print("%-16s %-24s %s" % (name, summary(ms), summary(faults)))
        theirs = statistics.median(runs["curl"][0])
        if args.before:
            print("ratio vtsrun before / curl: %.2fx whole processes"
                  % (statistics.median(runs["vtsrun before"][0]) / theirs))
        ours = statistics.median(runs["vtsrun"][0])
        net_ours = ours - statistics.median(runs["vtsrun start-up"][0])
        net_theirs = theirs - statistics.median(runs["curl start-up"][0])
        print("ratio vtsrun / curl: %.2fx whole processes, %.2fx without the start-ups "
              "(goal <= 1x whole)" % (ours / theirs, net_ours / net_theirs))
        print("load average before %.2f, after %.2f" % (load_before[0], load_after[0]))
    finally:
        subprocess.run([sys.executable, HELPER, "stop", "--state", state],
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
