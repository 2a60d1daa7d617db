#!/usr/bin/env python3
"""build_pdf through the host's command-line driver: the answer the page gets is
a JSON array of bytes that form a valid PDF, and rejections carry the exact
argument error texts.

    driver_check.py KESTRELON_CMD
Exits 77 (skipped) when the driver has not been built.
"""
import json
import os
import subprocess
import sys
import tempfile

SPEC = {
    "title": "Diário (1) \\ Ação",
    "author": "Zoë",
    "page": {"widthMm": 148, "heightMm": 210, "marginTopMm": 18, "marginBottomMm": 18,
             "marginInnerMm": 20, "marginOuterMm": 15},
    "family": {"sans": None},
    "sizePt": 11,
    "lineHeight": 1.5,
    "runningHead": "Diário",
    "pageNumbers": True,
    "blocks": [
        {"style": "heading1", "spans": [{"text": "Capítulo um"}], "pageBreakBefore": True},
        ["body", [["Era uma vez " + "palavra " * 2000]], False, False, True, True],
    ],
}

PREFIX = "invalid args `spec` for command `build_pdf`: "
REJECTIONS = [
    ({}, PREFIX + "command build_pdf missing required key spec"),
    ([], PREFIX + "command build_pdf missing required key spec"),
    ({"spec": None}, PREFIX + "invalid type: null, expected struct PdfSpec"),
    ({"spec": {}}, PREFIX + "missing field `title`"),
    ({"spec": dict(SPEC, sizePt="11")}, PREFIX + 'invalid type: string "11", expected f32'),
    ({"spec": dict(SPEC, page=[0, 210, 18, 18, 18, 14])}, "página sem dimensão"),
]


def run(driver, workdir, args):
    path = os.path.join(workdir, "args.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(args, f, ensure_ascii=False)
    return subprocess.run([driver, "build_pdf", path], capture_output=True)


def main():
    driver = sys.argv[1]
    if not os.path.exists(driver):
        print(f"{driver} is not built; skipping")
        return 77
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL:", what)

    with tempfile.TemporaryDirectory() as workdir:
        r = run(driver, workdir, {"spec": SPEC, "other": 1})
        check(r.returncode == 0, f"build_pdf answers (exit {r.returncode}: {r.stderr.decode()[:200]})")
        if r.returncode == 0:
            answer = json.loads(r.stdout)
            check(isinstance(answer, list) and all(isinstance(b, int) and 0 <= b <= 255 for b in answer),
                  "the answer is an array of bytes")
            pdf = bytes(answer)
            check(pdf.startswith(b"%PDF-"), "the bytes are a PDF")
            pdf_path = os.path.join(workdir, "book.pdf")
            with open(pdf_path, "wb") as f:
                f.write(pdf)
            q = subprocess.run(["qpdf", "--check", pdf_path], capture_output=True, text=True)
            check(q.returncode == 0 and "No syntax or stream encoding errors found" in q.stdout,
                  "qpdf --check passes: " + q.stdout + q.stderr)
            info = subprocess.run(["pdfinfo", pdf_path], capture_output=True, text=True).stdout
            check("Title:           Diário (1) \\ Ação" in info, "pdfinfo shows the title: " + info)
            check("Author:          Zoë" in info, "pdfinfo shows the author")
            pages = int(info.split("Pages:")[1].split()[0])
            check(pages >= 5, f"the book has its pages ({pages})")
        for args, text in REJECTIONS:
            r = run(driver, workdir, args)
            check(r.returncode != 0 and r.stderr.decode() == text,
                  f"{json.dumps(args)[:60]} is rejected with {text!r} (got {r.returncode}, {r.stderr.decode()!r})")
    print(f"{'ok' if not failures else 'FAILED'}: {len(failures)} failed checks")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
