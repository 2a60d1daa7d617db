#!/usr/bin/env python3
"""EPUB export of a novel-sized book (300,000 words in 40 sections, a 2 MB
cover, four font resources): time and peak memory through the command-line
driver, and per phase. Targets: under 500 ms in all, peak memory under four
times the arguments' JSON size.

    bench/epub_bench.py [BUILD_DIR]     (default: build)
"""
import os
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))


def run_measured(cmd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{cmd[0]} failed with status {status}")
    return elapsed * 1000, usage.ru_maxrss * 1024


# What is measured is what was built: this script builds nothing.
phases = os.path.join(build, "src", "epub_export", "epub_phases")
for tool in (phases, os.path.join(build, "kestrelon_cmd")):
    if not os.access(tool, os.X_OK):
        sys.exit(f"no {tool}: build first (scripts/build.sh)")

with tempfile.TemporaryDirectory() as work:
    args = os.path.join(work, "args.json")
    subprocess.run([sys.executable, os.path.join(root, "bench", "epub_make_args.py"), args], check=True)
    size = os.path.getsize(args)
    print(f"arguments JSON: {size / 1e6:.2f} MB")

    print("phases (one process, the JSON streamed from the file):")
    subprocess.run([phases, args], check=True)

    print("through the driver (best of 3):")
    answer = os.path.join(work, "answer.json")
    runs = [run_measured([os.path.join(build, "kestrelon_cmd"), "export_epub", args, "--out", answer])
            for _ in range(3)]
    ms, peak = min(runs)
    print(f"  total {ms:.0f} ms, peak {peak / 2**20:.1f} MiB = {peak / size:.2f} x the JSON "
          f"(targets: 500 ms, 4 x)")
    with open(answer) as f:
        text = f.read()
    print(f"  answer: {text.count(',') + 1} bytes of EPUB as {len(text) / 1e6:.2f} MB of JSON")
