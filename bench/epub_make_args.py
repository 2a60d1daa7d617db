#!/usr/bin/env python3
"""Writes the export_epub arguments of a novel-sized book, as the page sends
them: 300,000 words in 40 sections, a 2 MB cover PNG, four font resources."""
import json
import random
import struct
import sys
import zlib

WORDS = 300_000
SECTIONS = 40
COVER_BYTES = 2_000_000
FONT_BYTES = 80_000

rng = random.Random(42)
VOCABULARY = ("a névoa cobria o porto e a cidade enquanto Marta subia ao farol com a lanterna "
              "acesa sobre as pedras molhadas do cais antigo onde os barcos dormiam").split()


def png(min_size):
    """A valid PNG of noise, stored without compression, of at least min_size bytes."""
    width = 1024
    height = min_size // (width * 3) + 1
    raw = bytearray()
    for _ in range(height):
        raw.append(0)
        raw += rng.randbytes(width * 3)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 0)) + chunk(b"IEND", b""))


def section(n, words):
    parts, subheadings, written, h = [], [], 0, 0
    while written < words:
        if written % 1500 == 0:
            h += 1
            title = f"Parte {h}"
            parts.append(f'<h2 id="h-{h}">{title}</h2>\n')
            subheadings.append({"anchor": f"h-{h}", "title": title})
        count = min(rng.randint(40, 120), words - written)
        text = " ".join(rng.choice(VOCABULARY) for _ in range(count))
        parts.append(f"<p>{text}.</p>\n")
        written += count
    return {"title": f"Capítulo {n}", "xhtml": "".join(parts), "inToc": True, "showTitle": True,
            "subheadings": subheadings}


def main(path):
    chapters = [section(n, WORDS // SECTIONS) for n in range(1, SECTIONS + 1)]
    fonts = [{"name": f"fonts/{name}.woff2", "mime": "font/woff2", "bytes": list(b"wOF2" + rng.randbytes(FONT_BYTES))}
             for name in ("lora-400", "lora-700", "lora-400-italic", "public-sans-400")]
    css = "".join(f'@font-face {{ font-family: "F{i}"; src: url("{f["name"]}"); }}\n' for i, f in enumerate(fonts))
    args = {
        "title": "O Farol e a Névoa",
        "chapters": chapters,
        "metadata": {"author": "Ana Lima", "subtitle": "Crônicas de Aldebaran", "language": "pt-BR",
                     "description": "Um romance.", "keywords": ["fantasia", "mar"], "publishedAt": "2024-05-01",
                     "license": "CC BY 4.0", "identifier": "0f8fad5b-d9cb-469f-a165-70867728950e",
                     "isbn": "978-85-333-0227-3", "publisher": "Editora Gaivota",
                     "contributors": [{"name": "Bia Souza", "role": "illustrator"}], "series": "Aldebaran",
                     "seriesIndex": 2},
        "coverPng": list(png(COVER_BYTES)),
        "labels": {"tableOfContents": "Sumário"},
        "stylesheet": css + "body { font-family: F0, serif; }\n",
        "resources": fonts,
    }
    with open(path, "w", encoding="utf-8") as out:
        json.dump(args, out, ensure_ascii=False, separators=(",", ":"))


if __name__ == "__main__":
    main(sys.argv[1])
