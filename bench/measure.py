"""Runs commands and measures wall time and peak resident memory.

Peak RSS comes from GNU time (`/usr/bin/time -f %M`), which execs the command itself: wait4() on a
child forked by Python would report the Python driver's own size for a small command (the forked
child starts as a copy of it), so `wc -l` read as 60 MB. time's figure covers the command and every
descendant it waited for, so a shell pipeline reports its largest member. Without GNU time the
driver falls back to its own wait4() figure. Each command runs in its own session so a
timeout can stop the whole group by that id and nothing else.
"""
import os
import pty
import shutil
import select
import signal
import statistics
import subprocess
import tempfile
import threading
import time


class Failed(Exception):
    pass


def adopt_orphans():
    """Makes this process the reaper of its orphaned descendants (a killed browser leaves helper
    processes behind), so reap_orphans() can clear them instead of leaving zombies to init."""
    try:
        import ctypes
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def reap_orphans():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def _kill_group(proc):
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else shutil.which("gnu-time")


def _time_rss(path):
    """The peak RSS in bytes that GNU time wrote to `path` (its last line: %M in KiB), or None."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
        return int(lines[-1]) * 1024 if lines else None
    except (OSError, ValueError):
        return None


def run_once(argv, env=None, timeout=600.0):
    """Runs argv with stdout discarded. Returns (seconds, peak_rss_bytes, cpu_seconds); raises
    Failed with the first line of the command's error output when it exits non-zero or runs past
    the timeout."""
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile(prefix="quiren-rss-") as rss_file:
        if GNU_TIME:
            argv = [GNU_TIME, "-f", "%M", "-o", rss_file.name, *argv]
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                env=env, start_new_session=True)
        timer = threading.Timer(timeout, _kill_group, (proc,))
        timer.start()
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        finally:
            timer.cancel()
        elapsed = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            if elapsed >= timeout:
                raise Failed(f"timed out after {timeout:.0f} s")
            err.seek(0)
            lines = err.read(4096).decode("utf-8", "replace").strip().splitlines()
            raise Failed(lines[0][:120] if lines else f"exit status {proc.returncode}")
        rss = _time_rss(rss_file.name) if GNU_TIME else None
        return elapsed, rss or usage.ru_maxrss * 1024, usage.ru_utime + usage.ru_stime


def run_until_line(argv, marker, env=None, timeout=60.0):
    """Starts argv, returns the seconds until a line containing `marker` appears on its standard
    output or error, then stops it. Used for start-up: the program itself says when it first
    painted. Both go to one terminal so that stdio flushes each line (a pipe would hold the line
    back until the program exits); WebKit writes console messages to standard error."""
    master, slave = pty.openpty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                            env=env, start_new_session=True)
    os.close(slave)
    seen = None
    pending = b""
    try:
        while seen is None:
            left = timeout - (time.perf_counter() - start)
            if left <= 0 or not select.select([master], [], [], left)[0]:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every writer has closed the terminal
                break
            if not chunk:
                break
            pending += chunk
            if marker.encode() in pending:
                seen = time.perf_counter() - start
            pending = pending[-len(marker):]
    finally:
        _kill_group(proc)
        proc.wait()
        os.close(master)
        time.sleep(0.2)  # let the killed helpers exit, then clear them
        reap_orphans()
    if seen is None:
        raise Failed(f"no '{marker}' line within {timeout:.0f} s" if time.perf_counter() - start >= timeout
                     else f"exited ({proc.returncode}) before '{marker}'")
    return seen, None, None


def compare(commands, runs, warmup=1):
    """Runs every command `warmup` times, then `runs` rounds in which each command runs once; the
    order rotates every round so no command always goes first (or always follows a cache-warming
    neighbour). commands: {label: callable() -> (seconds, rss, cpu_seconds)}; rss and cpu may be None.
    A callable may add a fourth item, a dict of further figures of that run (name -> number).
    Returns {label: {"median_s", "times_s", "peak_rss_bytes", "cpu_median_s"[, "extra"]} or
    {"failed": reason}}, "extra" holding the median of each further figure.
    CPU time is kept beside wall time because it says more when other work shares the machine."""
    results = {label: {"times_s": [], "rss": [], "cpu": [], "extra": {}} for label in commands}
    live = list(commands)
    for label in list(live):
        try:
            for _ in range(warmup):
                commands[label]()
        except Failed as e:
            results[label] = {"failed": str(e)}
            live.remove(label)
    for r in range(runs):
        order = live[r % len(live):] + live[:r % len(live)] if live else []
        for label in order:
            if "failed" in results[label]:
                continue
            try:
                seconds, rss, cpu, *more = commands[label]()
            except Failed as e:
                results[label] = {"failed": str(e)}
                continue
            for name, value in (more[0] if more else {}).items():
                results[label]["extra"].setdefault(name, []).append(value)
            results[label]["times_s"].append(seconds)
            if rss is not None:
                results[label]["rss"].append(rss)
            if cpu is not None:
                results[label]["cpu"].append(cpu)
    out = {}
    for label, res in results.items():
        if "failed" in res:
            out[label] = res
            continue
        out[label] = {
            "median_s": statistics.median(res["times_s"]),
            "times_s": [round(t, 4) for t in res["times_s"]],
            "peak_rss_bytes": max(res["rss"]) if res["rss"] else None,
            "cpu_median_s": round(statistics.median(res["cpu"]), 4) if res["cpu"] else None,
        }
        if res["extra"]:
            out[label]["extra"] = {name: statistics.median(values) for name, values in res["extra"].items()}
    return out
