"""Benchmark driver: builds each case, runs it against its peers, prints the table, writes JSON.

Called by bench/run after the build and the peer tools are in place.
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import cases  # noqa: E402
import measure  # noqa: E402
import report  # noqa: E402


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            model = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), "")
    except OSError:
        pass
    return {"cpu": model, "cpus": os.cpu_count(), "kernel": platform.release(),
            "memory_bytes": os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")}


def commit(root):
    try:
        return subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def main():
    parser = argparse.ArgumentParser(description="Quiren benchmarks against peer tools")
    parser.add_argument("--quick", action="store_true", help="smaller inputs and fewer runs")
    parser.add_argument("--only", metavar="TEXT",
                        help="run only cases whose key contains TEXT: " + ", ".join(k for k, _ in cases.CASES))
    parser.add_argument("--runs", type=int, help="measured repetitions per command")
    parser.add_argument("--growth", metavar="SIZES", nargs="?", const="1,10,100",
                        help="only the growth table: Markdown, JSON and CSV at SIZES MB (default 1,10,100) "
                             "against their peers, with the exponent of time ~ size^k")
    args = parser.parse_args()
    runs = args.runs or (3 if args.quick else 5)
    if args.runs is not None and args.runs < 1:
        parser.error("--runs must be at least 1")

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    measure.adopt_orphans()
    tmp = tempfile.mkdtemp(prefix="quiren-bench-")
    ctx = cases.Context(root, args.quick, tmp)
    if not os.access(ctx.quiren_cmd, os.X_OK):
        sys.exit(f"bench: {ctx.quiren_cmd} is missing; bench/run builds it first")

    if args.growth:
        import growth
        try:
            sizes = [float(x) for x in args.growth.split(",") if x.strip()]
        except ValueError:
            parser.error("--growth takes sizes in MB separated by commas, e.g. 1,10,100")
        if len(sizes) < 2 or min(sizes) <= 0:
            parser.error("--growth needs at least two sizes above 0")
        try:
            table = growth.run(ctx, sizes, args.runs or 3)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        out_dir = os.path.join(root, "bench", "results")
        os.makedirs(out_dir, exist_ok=True)
        with open(os.path.join(out_dir, "growth.json"), "w", encoding="utf-8") as f:
            json.dump({"commit": commit(root), "machine": machine(), "growth": table}, f, indent=2)
            f.write("\n")
        return

    mode = "quick" if args.quick else "full"
    print(f"Quiren benchmarks ({mode}: {runs} runs after 1 warm-up, commands alternating)", flush=True)
    rows = []
    try:
        for case in cases.all_cases(ctx, args.only):
            print(f"- {case.name} ({case.input_label})", flush=True)
            results = None
            case_runs = args.runs or case.runs or runs
            if not case.unavailable:
                commands = {"ours": case.ours, **case.peers}
                try:
                    results = measure.compare(commands, case_runs)
                finally:
                    if case.cleanup:
                        case.cleanup()
            row = report.evaluate(case, results)
            if results:
                row["runs"] = case_runs
            rows.append(row)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    print()
    print(report.table(rows))
    record = {"mode": mode, "runs": runs, "commit": commit(root),
              "date": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds"),
              "machine": machine(), "cases": rows}
    out_dir = os.path.join(root, "bench", "results")
    os.makedirs(out_dir, exist_ok=True)
    out = os.path.join(out_dir, "latest.json")
    with open(out + ".partial", "w", encoding="utf-8") as f:
        json.dump(record, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(out + ".partial", out)
    print(f"\nWritten to {os.path.relpath(out, root)}")


if __name__ == "__main__":
    main()
