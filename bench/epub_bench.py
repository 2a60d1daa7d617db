#!/usr/bin/env python3
"""EPUB export of a novel-sized book (300,000 words in 40 sections, a 2 MB
cover, four font resources): time and peak memory through the command-line
driver, and per phase, beside pandoc making an EPUB 3 of the same chapters,
cover, fonts and stylesheet where it is installed (`scripts/setup.sh --bench` installs it).
Targets: under 500 ms in all, peak memory under four times the arguments'
JSON size.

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

    print("pandoc on the same book (HTML of the chapters, cover, fonts, stylesheet):")
    if subprocess.run(["sh", "-c", "command -v pandoc"], capture_output=True).returncode != 0:
        print("  skipped: pandoc is not installed (scripts/setup.sh --bench installs it)")
    else:
        import json
        with open(args, encoding="utf-8") as f:
            book = json.load(f)
        html = os.path.join(work, "book.html")
        with open(html, "w", encoding="utf-8") as f:
            f.write("<html><body>\n")
            for c in book["chapters"]:
                f.write(f"<h1>{c['title']}</h1>\n{c['xhtml']}\n")
            f.write("</body></html>\n")
        cover = os.path.join(work, "cover.png")
        with open(cover, "wb") as f:
            f.write(bytes(book["coverPng"]))
        css = os.path.join(work, "stylesheet.css")
        with open(css, "w", encoding="utf-8") as f:
            f.write(book["stylesheet"])
        fonts = []
        for r in book["resources"]:
            fonts.append(os.path.join(work, os.path.basename(r["name"])))
            with open(fonts[-1], "wb") as f:
                f.write(bytes(r["bytes"]))
        del book
        out = os.path.join(work, "pandoc.epub")
        cmd = ["/usr/bin/time", "-f", "%M", "pandoc", "-f", "html", "-t", "epub3", html, "-o", out,
               "--toc", f"--epub-cover-image={cover}", f"--css={css}", "--metadata", "title=O Farol e a Névoa",
               *[f"--epub-embed-font={font}" for font in fonts]]
        best = None
        for _ in range(2):
            start = time.perf_counter()
            done = subprocess.run(cmd, capture_output=True, text=True)
            elapsed = (time.perf_counter() - start) * 1000
            if done.returncode != 0:
                sys.exit(f"pandoc failed: {done.stderr[-500:]}")
            run = (elapsed, int(done.stderr.strip().splitlines()[-1]) * 1024)
            best = min(best, run) if best else run
        print(f"  total {best[0]:.0f} ms, peak {best[1] / 2**20:.1f} MiB; EPUB {os.path.getsize(out) / 1e6:.2f} MB")
        print(f"  export_epub through the driver: {best[0] / ms:.1f}x as fast as pandoc, "
              f"with {peak / best[1]:.2f} of its peak memory")
