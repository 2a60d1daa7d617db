#!/usr/bin/env python3
"""Writes the arguments of a novel-sized build_pdf call: {"spec": PdfSpec}.

    pdf_gen_spec.py OUT.json [--words 300000] [--groff OUT.ms] [--latex OUT.tex]

Thirty chapters, each opening on a new page with a heading and a paragraph
with a drop cap and small caps; paragraphs of 40-160 words with bold and
italic runs, scene separators and second-level headings; page numbers and a
running head. The same text can be written as a groff -ms document and as a
LaTeX document for comparison.
"""
import argparse
import json
import random

VOCABULARY = (
    "a o e de que em um uma para com não se na no por mais as os como mas foi ao ele das tem à seu sua ou "
    "quando muito nos já está eu também só pelo pela até isso ela entre era depois sem mesmo aos ter seus "
    "quem nas me esse eles estão você tinha foram essa num nem suas meu às minha têm numa pelos elas havia "
    "seja qual será nós tenho lhe deles essas esses pelas este fosse dele tu te vocês vos lhes meus minhas "
    "coração caminho floresta montanha cidade noite manhã silêncio memória espada viagem segredo janela "
    "estrada rio pedra lâmina vento fogueira sombra promessa destino irmão velha criança rainha mercador "
    "atravessou lembrou olhou disse respondeu esperou correu caiu subiu guardou perdeu encontrou ouviu "
    "antigo escuro longo pequeno frio distante último primeiro estranho cansado inquieto ávido"
).split()


def sentence(rng, n):
    words = [rng.choice(VOCABULARY) for _ in range(n)]
    words[0] = words[0].capitalize()
    return " ".join(words) + rng.choice([".", ".", ".", "!", "?", "…"])


def paragraph_spans(rng, words):
    spans = []
    left = words
    while left > 0:
        n = min(left, rng.randint(6, 22))
        left -= n
        text = sentence(rng, n) + " "
        roll = rng.random()
        spans.append({"text": text, "italic": True} if roll < 0.08 else
                     {"text": text, "bold": True} if roll < 0.1 else {"text": text})
    return spans


def make_spec(total_words, seed=7):
    rng = random.Random(seed)
    blocks = [
        {"style": "title", "spans": [{"text": "O Rio das Sombras"}], "bare": True},
        {"style": "subtitle", "spans": [{"text": "um romance"}], "bare": True},
        {"style": "author", "spans": [{"text": "Ana Luísa Prado"}], "bare": True},
    ]
    chapters = 30
    per_chapter = total_words // chapters
    for c in range(chapters):
        blocks.append({"style": "heading1", "spans": [{"text": f"Capítulo {c + 1}"}], "pageBreakBefore": True})
        written, first, since_break = 0, True, 0
        while written < per_chapter:
            n = min(per_chapter - written, rng.randint(40, 160))
            written += n
            block = {"style": "body", "spans": paragraph_spans(rng, n)}
            if first:
                block.update(dropCap=True, smallCaps=True)
            else:
                block["indent"] = True
            blocks.append(block)
            first = False
            since_break += 1
            if since_break == 18 and written < per_chapter:
                since_break = 0
                if rng.random() < 0.5:
                    blocks.append({"style": "separator", "spans": [{"text": "* * *"}]})
                    first = True
                else:
                    blocks.append({"style": "heading2", "spans": [{"text": sentence(rng, 3)[:-1]}]})
    return {
        "title": "O Rio das Sombras",
        "author": "Ana Luísa Prado",
        "page": {"widthMm": 148, "heightMm": 210, "marginTopMm": 18, "marginBottomMm": 18,
                 "marginInnerMm": 20, "marginOuterMm": 15},
        "family": "serif",
        "sizePt": 11,
        "lineHeight": 1.5,
        "runningHead": "O Rio das Sombras",
        "pageNumbers": True,
        "blocks": blocks,
    }


def groff_escape(text):
    out = text.replace("\\", "\\e")
    return out


def write_groff(spec, path):
    """The same text as a groff -ms document on the same page."""
    lines = [
        ".pl 21c", ".nr PO 2c", ".nr LL 11.3c", ".nr HM 1.8c", ".nr FM 1.8c", ".nr PS 11", ".nr VS 16.5p",
        ".nr PI 1.2m", ".ds CH", ".ds CF %", ".ds LH", '.ds RH "O Rio das Sombras', ".nr PD 0",
    ]
    for block in spec["blocks"]:
        text = "".join(span["text"] for span in block["spans"]).strip()
        text = "\n".join(line if not line.startswith((".", "'")) else "\\&" + line for line in [groff_escape(text)])
        style = block["style"]
        if style in ("title", "subtitle", "author"):
            lines += [".DS C", text, ".DE"]
        elif style == "heading1":
            lines += [".bp", ".NH", text]
        elif style == "heading2":
            lines += [".SH", text]
        elif style == "separator":
            lines += [".DS C", text, ".DE"]
        elif block.get("indent"):
            lines += [".PP", text]
        else:
            lines += [".LP", text]
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def latex_escape(text):
    table = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_",
             "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}", "^": r"\textasciicircum{}"}
    return "".join(table.get(c, c) for c in text)


def write_latex(spec, path):
    """The same text as a LaTeX document on the same page (in Computer Modern,
    which texlive-latex-base carries), with its running head and page numbers."""
    lines = [
        r"\documentclass[11pt]{article}",
        r"\usepackage[paperwidth=148mm,paperheight=210mm,top=18mm,bottom=18mm,inner=20mm,outer=15mm,twoside]{geometry}",
        r"\usepackage[utf8]{inputenc}",
        r"\usepackage{fancyhdr}", r"\pagestyle{fancy}", r"\fancyhf{}", r"\fancyhead[C]{\emph{O Rio das Sombras}}",
        r"\fancyfoot[C]{\thepage}", r"\renewcommand{\baselinestretch}{1.5}", r"\begin{document}",
    ]
    for block in spec["blocks"]:
        parts = []
        for span in block["spans"]:
            t = latex_escape(span["text"])
            parts.append(r"\textbf{%s}" % t if span.get("bold") else r"\emph{%s}" % t if span.get("italic") else t)
        text = "".join(parts).strip()
        style = block["style"]
        if style in ("title", "subtitle", "author", "separator"):
            lines += [r"\begin{center}", text, r"\end{center}"]
        elif style == "heading1":
            lines += [r"\clearpage", r"\section*{%s}" % text, r"\thispagestyle{plain}"]
        elif style == "heading2":
            lines += [r"\subsection*{%s}" % text]
        elif block.get("indent"):
            lines += ["", text]
        else:
            lines += ["", r"\noindent " + text]
    lines.append(r"\end{document}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--words", type=int, default=300000)
    parser.add_argument("--groff")
    parser.add_argument("--latex")
    args = parser.parse_args()
    spec = make_spec(args.words)
    with open(args.out, "w", encoding="utf-8") as f:
        json.dump({"spec": spec}, f, ensure_ascii=False)
    if args.groff:
        write_groff(spec, args.groff)
    if args.latex:
        write_latex(spec, args.latex)


if __name__ == "__main__":
    main()
