#!/usr/bin/env python3
"""Start-up of a large line table: vttel, headless, with LINES virtual lines
that all run an idle script (keys awaited without a time-out), from the
log's "Run Start ..." until the last line logs its "N Run:", beside the
pauses the loading takes by itself: LINES x (LOAD_DELAY/4 + 55 ms).

    bench/lines_start.py [--lines 5120] [--load-delay 5] [--cpus 6,7]
                         [--vttel build/bench/vttel/vttel]

vttel is pinned with taskset to the processors of --cpus (default: the last
two of the machine); this script runs beside it unpinned and looks every
--sample seconds. Printed: the seconds of the start and their ratio to the
pauses; the process's processor time (user + system) over the start; the
context switches a second of its threads (voluntary and not, summed over
the live threads of /proc/PID/task: the median of the samples taken while
lines were loading, and the peak); the resident memory with every line
running (VmRSS) and a line's share of it (--smaps keeps the process's
memory map of that moment, --keep the program folder with its logs); the
load average. Then vttel is told to quit
(SIGTERM) and its exit awaited.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IDLE_SCRIPT = 'k = ""\nWaitRing(1)\nGetKeys(k, 1, 0)\n'
LOG_STAMP = rb"(\d+)-(\d+)-(\d+) (\d+):(\d+):(\d+)\.(\d+) 0x[0-9a-f]+ \["
RUN_LINE = re.compile(LOG_STAMP + rb"(\d+) Run: ")
RUN_START = re.compile(LOG_STAMP + rb"Run Start \.\.\.\]")
QUIT_WAIT_S = 60


def stamp_seconds(m):
    y, mo, d, h, mi, s, ms = (int(x) for x in m.groups()[:7])
    return time.mktime((y, mo, d, h, mi, s, 0, 0, -1)) + ms / 1000.0


def write_home(home, lines, load_delay):
    files = {
        "VtTelRun.cfg": (
            "IS_SHOW_FORM=no\nLANGUAGE_TYPE=EN\nIS_WRITE_LOG=1\nIS_IMMEDIATE_LOG=1\n"
            "LOG_FILE=start.log\nLOG_SIZE=80\nDISP_DELAY=500\n"
            f"LOAD_DELAY={load_delay}\nVIR_LINES_NUM={lines}\nMONITOR_MAX_CONN=0\n"
            f"0-{lines - 1}=idle.vts\n"),
        "SimBoard.ini": "Trunks=0\nStrict=1\n",
        "Card.ini": "CONF=NO\nFAX=NO\n",
        "idle.vts": IDLE_SCRIPT,
    }
    for name, text in files.items():
        with open(os.path.join(home, name), "w") as f:
            f.write(text)


class LogReader:
    """Reads the dated log files ("start*.log") as they grow."""

    def __init__(self, home):
        self.home = home
        self.offsets = {}
        self.pending = {}
        self.running = set()
        self.start = None
        self.last_run = None

    def poll(self):
        for name in sorted(os.listdir(self.home)):
            if not name.startswith("start"):
                continue
            path = os.path.join(self.home, name)
            with open(path, "rb") as f:
                f.seek(self.offsets.get(name, 0))
                data = self.pending.get(name, b"") + f.read()
                self.offsets[name] = f.tell()
            cut = data.rfind(b"\n") + 1
            self.pending[name] = data[cut:]
            self.scan(data[:cut])

    def scan(self, text):
        if self.start is None:
            m = RUN_START.search(text)
            if m:
                self.start = stamp_seconds(m)
        for m in RUN_LINE.finditer(text):
            self.running.add(int(m.group(8)))
            t = stamp_seconds(m)
            if self.last_run is None or t > self.last_run:
                self.last_run = t


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def status_value(path, key):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(key):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def context_switches(pid):
    total = 0
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        path = f"{task_dir}/{tid}/status"
        total += status_value(path, "voluntary_ctxt_switches:")
        total += status_value(path, "nonvoluntary_ctxt_switches:")
    return total


def main():
    ncpu = os.cpu_count() or 2
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--lines", type=int, default=5120)
    parser.add_argument("--load-delay", type=int, default=5)
    parser.add_argument("--cpus", default=f"{max(ncpu - 2, 0)},{ncpu - 1}")
    parser.add_argument("--vttel", default=os.path.join(ROOT, "build/bench/vttel/vttel"))
    parser.add_argument("--sample", type=float, default=2.0)
    parser.add_argument("--timeout", type=float, default=1200.0)
    parser.add_argument("--smaps", help="copy /proc/PID/smaps here once every line runs")
    parser.add_argument("--keep", action="store_true", help="keep the program folder and its logs")
    args = parser.parse_args()
    if not os.access(args.vttel, os.X_OK):
        sys.exit(f"no vttel at {args.vttel} (build it, or pass its path)")

    pauses = args.lines * (max(args.load_delay, 5) // 4 + 55) / 1000.0
    work = tempfile.mkdtemp(prefix="lines-start-")
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "run")
    os.mkdir(home)
    os.mkdir(runtime, 0o700)
    write_home(home, args.lines, args.load_delay)
    env = dict(os.environ, VTTEL_HOME=home, VTTEL_HEADLESS="1", VTTEL_SOUND="null",
               XDG_RUNTIME_DIR=runtime)
    load_before = os.getloadavg()[0]
    proc = subprocess.Popen(["taskset", "-c", args.cpus, args.vttel], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = LogReader(home)
    rates = []
    last = None  # (wall seconds, switches) of the previous sample
    cpu_at_start = None
    rss_kib = 0
    deadline = time.monotonic() + args.timeout
    try:
        while len(log.running) < args.lines:
            if proc.poll() is not None:
                sys.exit(f"vttel ended with status {proc.returncode}")
            if time.monotonic() > deadline:
                sys.exit(f"time-out: {len(log.running)} of {args.lines} lines run")
            time.sleep(args.sample)
            log.poll()
            if log.start is not None and cpu_at_start is None:
                cpu_at_start = cpu_seconds(proc.pid)
            now, switches = time.monotonic(), context_switches(proc.pid)
            if last is not None and log.start is not None:
                rates.append((switches - last[1]) / (now - last[0]))
            last = (now, switches)
        cpu = cpu_seconds(proc.pid) - (cpu_at_start or 0.0)
        rss_kib = status_value(f"/proc/{proc.pid}/status", "VmRSS:")
        threads = len(os.listdir(f"/proc/{proc.pid}/task"))
        if args.smaps:
            shutil.copyfile(f"/proc/{proc.pid}/smaps", args.smaps)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(QUIT_WAIT_S)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        if args.keep:
            print(f"program folder: {home}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    seconds = log.last_run - log.start
    print(f"lines={args.lines} load_delay={args.load_delay} cpus={args.cpus}")
    print(f"start_seconds={seconds:.1f} pauses_seconds={pauses:.1f} "
          f"ratio={seconds / pauses:.3f}")
    print(f"cpu_seconds={cpu:.1f} cpu_percent_of_one_core={100 * cpu / seconds:.1f}")
    if rates:
        print(f"context_switches_per_second median={statistics.median(rates):.0f} "
              f"peak={max(rates):.0f} (samples={len(rates)})")
    print(f"rss_mib={rss_kib / 1024:.1f} threads={threads} "
          f"rss_kib_per_line={rss_kib / args.lines:.1f}")
    print(f"load_average before={load_before:.2f} after={os.getloadavg()[0]:.2f}")


if __name__ == "__main__":
    main()
