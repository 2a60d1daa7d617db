#!/usr/bin/env python3
"""Benchmark of build_pdf on a novel (300,000 words, about 1,000 pages).

    bench/pdf_bench.py [--build DIR] [--runs N] [--words N]

Prints the time and peak memory of build_pdf alone (bench/pdf_bench.cpp), of
the whole call through the command-line driver (reading the JSON arguments,
typesetting, writing the byte-array answer), and, when groff with its PDF
device is installed, of `groff -ms -Tpdf` setting the same text.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def timed(cmd, stdout):
    """Runs cmd; returns (seconds, peak RSS in MB of it and the children it waited for)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed: {proc.stderr.read().decode()[:500]}")
    return elapsed, usage.ru_maxrss / 1024


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.environ.get("KESTRELON_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--words", type=int, default=300000)
    args = parser.parse_args()

    subprocess.run(["cmake", "--build", args.build, "--target", "pdf_bench", "kestrelon_cmd", "-j8"], check=True,
                   stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as tmp:
        spec_path = os.path.join(tmp, "novel.json")
        ms_path = os.path.join(tmp, "novel.ms")
        subprocess.run([sys.executable, os.path.join(HERE, "pdf_gen_spec.py"), spec_path, "--words",
                        str(args.words), "--groff", ms_path], check=True)
        print(f"arguments: {os.path.getsize(spec_path) / 1e6:.1f} MB of JSON")

        print("== build_pdf alone")
        subprocess.run([os.path.join(args.build, "src", "pdf_export", "pdf_bench"), spec_path, str(args.runs)],
                       check=True)

        print("== whole call through kestrelon_cmd (read JSON, typeset, answer the byte array)")
        answer = os.path.join(tmp, "answer.json")
        times, peaks = [], []
        for _ in range(args.runs):
            t, peak = timed([os.path.join(args.build, "kestrelon_cmd"), "build_pdf", spec_path, "--out", answer],
                            subprocess.DEVNULL)
            times.append(t)
            peaks.append(peak)
        with open(answer) as f:
            pdf = bytes(json.load(f))
        pdf_path = os.path.join(tmp, "novel.pdf")
        with open(pdf_path, "wb") as f:
            f.write(pdf)
        pages = subprocess.run(["pdfinfo", pdf_path], capture_output=True, text=True).stdout
        pages = next((l.split()[1] for l in pages.splitlines() if l.startswith("Pages:")), "?")
        print(f"median {median(times) * 1000:.1f} ms, best {min(times) * 1000:.1f} ms over {args.runs} runs; "
              f"peak memory {max(peaks):.1f} MB; answer {os.path.getsize(answer) / 1e6:.1f} MB of JSON; "
              f"{len(pdf) / 1e6:.1f} MB PDF of {pages} pages")

        print("== groff -ms -Tpdf on the same text")
        has_gropdf = subprocess.run(["sh", "-c", "command -v gropdf"], capture_output=True).returncode == 0
        if not has_gropdf:
            print("skipped: groff's PDF device is not installed (apt-get install groff)")
            return 0
        out = os.path.join(tmp, "groff.pdf")
        times, peaks = [], []
        for _ in range(max(1, min(args.runs, 3))):
            with open(out, "wb") as f:
                t, peak = timed(["groff", "-ms", "-Tpdf", "-Kutf8", "-dpaper=a5", "-P-pa5", ms_path], f)
            times.append(t)
            peaks.append(peak)
        pages = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        pages = next((l.split()[1] for l in pages.splitlines() if l.startswith("Pages:")), "?")
        print(f"median {median(times) * 1000:.1f} ms over {len(times)} runs; peak memory {max(peaks):.1f} MB; "
              f"{os.path.getsize(out) / 1e6:.1f} MB PDF of {pages} pages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
