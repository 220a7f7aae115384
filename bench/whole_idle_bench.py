#!/usr/bin/env python3
"""What vttel as a whole costs with its lines idle.

Runs the program itself, headless (VTTEL_HEADLESS=1), on the simulated board
in a scratch program folder: its display pass, log, monitor server (listening,
with one monitoring client asking for an update every --client-interval
seconds unless --no-client) and the lines idle in their scripts:

  e1      480 E1 lines (16 trunks) in "WaitRing(";
  analog  200 analog ports (phone and trunk ports in turn) looking at the
          hook every 180 ms ("GetHookState(" and "Sleep(0.18)"), the idle
          loop of demo/demo.vts; the board's one trunk has no script.

Once every line runs its script and --settle seconds more have passed, the
process's own processor time is taken over --seconds of wall time: the sum
of its threads' run time (/proc/PID/task/*/schedstat, in nanoseconds; the
ticks of utime + stime are printed beside it); the figure is the percentage
of one core. The program is pinned to --cpus (taskset). Several programs
(--program NAME=PATH, e.g. main's build and this one's) are run in turn,
--runs times each, and the median and range of each are printed, with the
machine's one-minute load, the wakeups a second (voluntary and forced
context switches of all threads: what the load does not move) and, with
--threads, the split between the program's threads by name.

The floor is run in the same turn, pinned alike: bench/idle_floor (built
beside the benchmarks; --floor names another), as many bare threads as the
program has lines doing only the waits an idle line does. Each summary
gives the program's median over the floor's.

    bench/whole_idle_bench.py --program build/bench/vttel/vttel --kind e1

Output, one line a run and a summary a program:

    run <name> kind=<kind> cpu_percent_of_one_core=<p> ticks_percent=<t> wakeups_per_second=<w> load_average=<l>
    median <name> kind=<kind> cpu_percent_of_one_core=<m> range=<lo>-<hi> runs=<n> wakeups_per_second=<w> floor_ratio=<r>
"""

import argparse
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import monitor_client  # noqa: E402

E1_LINES = 480
TRUNKS = 16
ANALOG_PORTS = 200
CHANNELS_PER_TRUNK = 30
CLK_TCK = os.sysconf("SC_CLK_TCK")

WAIT_RING_SCRIPT = "WaitRing(1)\n"
HOOK_LOOP_SCRIPT = "h = GetHookState()\nwhile (h == 0)\n{\nSleep(0.18)\nh = GetHookState()\n}\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write(path, text):
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def program_folder(folder, kind, port):
    """Writes the configuration; returns the number of lines with a script."""
    if kind == "e1":
        board = "Trunks=%d\n" % TRUNKS
        lines = "0-%d=idle.vts\n" % (E1_LINES - 1)
        script, count = WAIT_RING_SCRIPT, E1_LINES
    else:
        ports = ",".join("0" if p % 2 == 0 else "1" for p in range(ANALOG_PORTS))
        board = "Trunks=1\nAnalogPorts=%s\n" % ports
        first = CHANNELS_PER_TRUNK
        lines = "%d-%d=idle.vts\n" % (first, first + ANALOG_PORTS - 1)
        script, count = HOOK_LOOP_SCRIPT, ANALOG_PORTS
    write(os.path.join(folder, "SimBoard.ini"), board + "Journal=0\n")
    write(os.path.join(folder, "Card.ini"), "CONF=NO\nFAX=NO\n")
    write(os.path.join(folder, "idle.vts"), script)
    write(os.path.join(folder, "VtTelRun.cfg"),
          "IS_SHOW_FORM=no\nLANGUAGE_TYPE=EN\nIS_WRITE_LOG=1\nIS_IMMEDIATE_LOG=0\n"
          "LOG_FILE=vttel.log\nDISP_DELAY=500\nLOAD_DELAY=5\nVIR_LINES_NUM=0\n"
          "MONITOR_MAX_CONN=3\nMONITOR_PORT=%d\n%s" % (port, lines))
    return count


def running_lines(folder):
    """Lines whose script began to run, from the program's logs."""
    n = 0
    for name in os.listdir(folder):
        if name.startswith("vttel") and name.endswith(".log") or name == "RawLog.txt":
            with open(os.path.join(folder, name), "rb") as f:
                n = max(n, len(set(re.findall(rb"(\d+) Run: tId:", f.read()))))
    return n


def cpu_ticks(stat_path):
    with open(stat_path) as f:
        text = f.read()
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def process_totals(pid):
    """(run seconds, context switches) of all the process's threads."""
    seconds, switches = 0.0, 0
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open(os.path.join(task, tid, "schedstat")) as f:
                seconds += int(f.read().split()[0]) / 1e9
            with open(os.path.join(task, tid, "status")) as f:
                for line in f:
                    if "ctxt_switches" in line:
                        switches += int(line.split()[-1])
        except OSError:
            pass  # a thread that ended meanwhile
    return seconds, switches


def thread_seconds(pid):
    """Processor seconds of the program's threads (schedstat, finer than the
    ticks of stat), summed by name with digits left out."""
    split = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        try:
            with open(os.path.join(task, tid, "comm")) as f:
                name = re.sub(r"\d+", "#", f.read().strip())
            with open(os.path.join(task, tid, "schedstat")) as f:
                seconds = int(f.read().split()[0]) / 1e9
            split[name] = split.get(name, 0) + seconds
        except OSError:
            pass  # a thread that ended meanwhile
    return split


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Watcher(threading.Thread):
    """One monitoring client asking for an update every interval seconds."""

    def __init__(self, port, interval):
        super().__init__(daemon=True)
        self.port, self.interval = port, interval
        self.stop = threading.Event()
        self.updates = 0
        self.error = None

    def run(self):
        try:
            with monitor_client.MonitorClient(port=self.port, timeout=10.0) as client:
                while not self.stop.is_set():
                    client.request()
                    self.updates += 1
                    self.stop.wait(self.interval)
        except (OSError, monitor_client.ProtocolError) as e:
            self.error = e


def wait_until(done, seconds, what):
    end = time.monotonic() + seconds
    while not done():
        if time.monotonic() > end:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.2)


class Result:
    """One measured window: percent of one core (threads' run time and
    ticks), wakeups a second and the threads' split."""

    def __init__(self, percent, ticks_percent, wakeups, threads):
        self.percent, self.ticks_percent = percent, ticks_percent
        self.wakeups, self.threads = wakeups, threads


def measure(pid, args):
    stat = "/proc/%d/stat" % pid
    threads_before = thread_seconds(pid) if args.threads else {}
    ticks_before, wall_before = cpu_ticks(stat), time.monotonic()
    seconds_before, switches_before = process_totals(pid)
    time.sleep(args.seconds)
    seconds, switches = process_totals(pid)
    ticks, wall = cpu_ticks(stat) - ticks_before, time.monotonic() - wall_before
    threads_after = thread_seconds(pid) if args.threads else {}
    spent = {t: after - threads_before.get(t, 0) for t, after in threads_after.items()}
    return Result(100.0 * (seconds - seconds_before) / wall, 100.0 * ticks / CLK_TCK / wall,
                  (switches - switches_before) / wall,
                  {t: 100.0 * v / wall for t, v in spent.items()})


def report(head, args, result, extra=""):
    print("%s kind=%s cpu_percent_of_one_core=%.3f ticks_percent=%.3f wakeups_per_second=%.0f "
          "load_average=%.2f%s" % (head, args.kind, result.percent, result.ticks_percent,
                                   result.wakeups, load_average(), extra), flush=True)
    for thread, percent in sorted(result.threads.items(), key=lambda t: -t[1]):
        if percent > 0:
            print("  thread %-16s %.4f" % (thread, percent))


def floor_run(floor, args):
    """The bare threads of bench/idle_floor for the kind, measured alike."""
    proc = subprocess.Popen(["taskset", "-c", args.cpus, os.path.abspath(floor), args.kind],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        if proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the floor program did not start")
        time.sleep(min(args.settle, 5.0))
        result = measure(proc.pid, args)
        report("run floor", args, result)
        return result
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(30)


def one_run(name, program, args):
    work = tempfile.mkdtemp(prefix="vttel-whole-idle-")
    home, runtime = os.path.join(work, "home"), os.path.join(work, "run")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    port = free_port()
    count = program_folder(home, args.kind, port)
    env = dict(os.environ, VTTEL_HOME=home, XDG_RUNTIME_DIR=runtime, VTTEL_HEADLESS="1",
               VTTEL_SOUND="null")
    proc = subprocess.Popen(["taskset", "-c", args.cpus, os.path.abspath(program)], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    watcher = None
    try:
        wait_until(lambda: running_lines(home) >= count, args.start_limit, "the lines to run")
        if not args.no_client:
            watcher = Watcher(port, args.client_interval)
            watcher.start()
        time.sleep(args.settle)
        result = measure(proc.pid, args)
        if watcher is not None and (watcher.error is not None or watcher.updates == 0):
            raise RuntimeError("monitoring client: %s" % (watcher.error or "no update"))
        report("run " + name, args, result,
               "" if watcher is None else " client_updates=%d" % watcher.updates)
        return result
    finally:
        if watcher is not None:
            watcher.stop.set()
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        if watcher is not None:
            watcher.join(15)
        shutil.rmtree(work, ignore_errors=True)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--program", action="append", required=True,
                   help="NAME=PATH or PATH of a vttel program; repeat to compare")
    p.add_argument("--kind", choices=("e1", "analog"), default="e1")
    p.add_argument("--seconds", type=float, default=60.0, help="length of the measured window")
    p.add_argument("--settle", type=float, default=10.0,
                   help="seconds after every line runs before the window opens")
    p.add_argument("--runs", type=int, default=5, help="runs of each program, taken in turn")
    p.add_argument("--cpus", default="6,7", help="processors the program is pinned to")
    p.add_argument("--no-client", action="store_true", help="no monitoring client connected")
    p.add_argument("--client-interval", type=float, default=1.0,
                   help="seconds between the client's requests")
    p.add_argument("--start-limit", type=float, default=300.0,
                   help="longest wait for every line to run its script")
    p.add_argument("--threads", action="store_true",
                   help="print the split between threads (percent of one core, by name)")
    p.add_argument("--floor", default=os.path.join(HERE, "..", "build", "bench", "bench",
                                                   "idle_floor"),
                   help="the floor program (bench/idle_floor.cc); 'none' to skip it")
    args = p.parse_args(argv)
    programs = []
    for spec in args.program:
        name, _, path = spec.rpartition("=")
        programs.append((name or path, path))
    if args.floor != "none":
        programs.append(("floor", None))
    results = {name: [] for name, _ in programs}
    for _ in range(args.runs):
        for name, path in programs:
            run = floor_run(args.floor, args) if path is None else one_run(name, path, args)
            results[name].append(run)
    floor = statistics.median(r.percent for r in results["floor"]) if "floor" in results else 0
    for name, _ in programs:
        r = [x.percent for x in results[name]]
        m = statistics.median(r)
        print("median %s kind=%s cpu_percent_of_one_core=%.3f range=%.3f-%.3f runs=%d "
              "wakeups_per_second=%.0f%s" %
              (name, args.kind, m, min(r), max(r), len(r),
               statistics.median(x.wakeups for x in results[name]),
               " floor_ratio=%.2f" % (m / floor) if floor > 0 and name != "floor" else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
