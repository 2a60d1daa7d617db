#!/usr/bin/env python3
"""Benchmark of build_pdf on a novel (300,000 words, about 1,000 pages).

    bench/pdf_bench.py [--build DIR] [--runs N] [--words N]

Prints the time and peak memory of build_pdf alone (bench/pdf_bench.cpp), of
the whole call by the body road, the one the program's page takes (the
arguments' JSON text handed to the host's command code as it is, the PDF's
bytes out as they are: `kestrelon_cmd --body`), of the whole call by the
script-message road small calls take (the arguments read into a tree, the
answer as a JSON array of numbers), and of `pdflatex` and `groff -ms -Tpdf`
setting the same text where they are installed (`scripts/setup.sh --bench`
installs them), with the ratios.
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
    """Runs cmd; returns (seconds, peak RSS in MB of it and the children it waited for). The peak is taken by
    /usr/bin/time where it exists: a child forked from this script would otherwise count the script's own
    memory too."""
    if os.path.exists("/usr/bin/time"):
        cmd = ["/usr/bin/time", "-f", "%M", *cmd]
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode()
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed: {err[:500]}")
    if cmd[0] == "/usr/bin/time":
        return elapsed, int(err.strip().splitlines()[-1]) / 1024
    return elapsed, usage.ru_maxrss / 1024


def median(values):
    return sorted(values)[len(values) // 2]


def pages_of(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return next((l.split()[1] for l in info.splitlines() if l.startswith("Pages:")), "?")


def installed(tool):
    return subprocess.run(["sh", "-c", f"command -v {tool}"], capture_output=True).returncode == 0


def peer(peers, name, tool, package, runs, out, cmd, stdout_file):
    """Times a peer setting the same text; its median time goes into peers."""
    print(f"== {name} on the same text")
    if not installed(tool):
        print(f"skipped: {tool} is not installed ({package}: scripts/setup.sh --bench installs it)")
        return
    times, peaks = [], []
    for _ in range(runs):
        with open(stdout_file or os.devnull, "wb") as f:
            t, peak = timed(cmd, f)
        times.append(t)
        peaks.append(peak)
    print(f"median {median(times) * 1000:.1f} ms over {runs} runs; peak memory {max(peaks):.1f} MB; "
          f"{os.path.getsize(out) / 1e6:.1f} MB PDF of {pages_of(out)} pages")
    peers[name] = median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.environ.get("KESTRELON_BUILD_DIR", os.path.join(ROOT, "build")))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--words", type=int, default=300000)
    args = parser.parse_args()

    # What is measured is what was built: this script builds nothing.
    for tool in (os.path.join(args.build, "src", "pdf_export", "pdf_bench"), os.path.join(args.build, "kestrelon_cmd")):
        if not os.access(tool, os.X_OK):
            sys.exit(f"no {tool}: build first (scripts/build.sh)")
    with tempfile.TemporaryDirectory() as tmp:
        spec_path = os.path.join(tmp, "novel.json")
        ms_path = os.path.join(tmp, "novel.ms")
        tex_path = os.path.join(tmp, "latex.tex")
        subprocess.run([sys.executable, os.path.join(HERE, "pdf_gen_spec.py"), spec_path, "--words",
                        str(args.words), "--groff", ms_path, "--latex", tex_path], check=True)
        print(f"arguments: {os.path.getsize(spec_path) / 1e6:.1f} MB of JSON")

        print("== build_pdf alone")
        subprocess.run([os.path.join(args.build, "src", "pdf_export", "pdf_bench"), spec_path, str(args.runs)],
                       check=True)

        cmd = os.path.join(args.build, "kestrelon_cmd")
        print("== whole call by the body road, as the program's page makes it (JSON text in, the PDF's bytes out)")
        pdf_path = os.path.join(tmp, "novel.pdf")
        times, peaks = [], []
        for _ in range(args.runs):
            t, peak = timed([cmd, "build_pdf", spec_path, "--out", pdf_path, "--body"], subprocess.DEVNULL)
            times.append(t)
            peaks.append(peak)
        with open(pdf_path, "rb") as f:
            pdf = f.read()
        pdf_mb = len(pdf) / 1e6
        print(f"median {median(times) * 1000:.1f} ms, best {min(times) * 1000:.1f} ms over {args.runs} runs; "
              f"peak memory {max(peaks):.1f} MB = {max(peaks) / pdf_mb:.1f}x the PDF (goal: 3x); "
              f"{pdf_mb:.1f} MB PDF of {pages_of(pdf_path)} pages")
        whole = {"by the body road": median(times)}

        print("== whole call by the script-message road (arguments read into a tree, the answer as an array of numbers)")
        answer = os.path.join(tmp, "answer.json")
        times, peaks = [], []
        for _ in range(args.runs):
            t, peak = timed([cmd, "build_pdf", spec_path, "--out", answer], subprocess.DEVNULL)
            times.append(t)
            peaks.append(peak)
        with open(answer) as f:
            if bytes(json.load(f)) != pdf:
                sys.exit("the script-message road's PDF differs from the body road's")
        print(f"median {median(times) * 1000:.1f} ms, best {min(times) * 1000:.1f} ms over {args.runs} runs; "
              f"peak memory {max(peaks):.1f} MB = {max(peaks) / pdf_mb:.1f}x the PDF; answer "
              f"{os.path.getsize(answer) / 1e6:.1f} MB of JSON")
        whole["by the script-message road"] = median(times)

        peers = {}
        latex_pdf, groff_pdf = os.path.join(tmp, "latex.pdf"), os.path.join(tmp, "groff.pdf")
        peer(peers, "pdflatex", "pdflatex", "texlive-latex-base", max(1, min(args.runs, 2)), latex_pdf,
             ["pdflatex", "-interaction=batchmode", "-halt-on-error", "-output-directory", tmp, tex_path], None)
        peer(peers, "groff", "gropdf", "groff", max(1, min(args.runs, 3)), groff_pdf,
             ["groff", "-ms", "-Tpdf", "-Kutf8", "-dpaper=a5", "-P-pa5", ms_path], groff_pdf)

        for road, t in whole.items():
            ratios = ", ".join(f"{peer_time / t:.1f}x {peer}" for peer, peer_time in peers.items())
            if ratios:
                print(f"whole call {road}: as fast as {ratios} (goal: 5x pdflatex, 10x groff)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
