"""The recognition rows of bench/compare: `pressglint --ocr` against OCRmyPDF and
`tesseract ... pdf` on a scan set of known text that the bench makes.

The set: eight A4 pages at 300 dpi (clean prose, two columns, a table, mixed sizes, skewed
1.5 degrees, turned a quarter, speckled, low contrast; English and German in turn), drawn by
pressglint-bench-ocr-page with their text, each stored three ways (Group 4, gray LZW, JPEG at
85): 24 pages. Every tool converts each set with one worker and with all cores; the wall and
CPU time, peak memory and output size are measured as for the other rows, and the text of
every page is read back by pdftotext and by pdf.js (tests/node/text.mjs) and scored by its
character error rate against the known text after Unicode NFC and white-space folding. The
recogniser's own text (its sidecar, GetUTF8Text) is scored too.
"""

import os
import subprocess
import unicodedata
from pathlib import Path

KINDS = ["clean", "columns", "table", "sizes", "skewed", "turned", "speckled", "lowcontrast"]
STORAGE = {"g4": "g4", "gray": "lzw:2", "jpeg": "jpeg:85"}
LANGUAGES = "deu+eng"
SET_VERSION = "2"


def language_of(index):
    return "eng" if index % 2 == 0 else "deu"


def make_set(bindir, work, run):
    """The three TIFF files and the eight reference texts, made once into WORK/ocr."""
    base = work / "ocr"
    stamp = base / f"set-{SET_VERSION}"
    base.mkdir(parents=True, exist_ok=True)
    maker = bindir / "bench" / "pressglint-bench-ocr-page"
    references = [base / f"page{i}.txt" for i in range(len(KINDS))]
    tiffs = {name: base / f"{name}.tif" for name in STORAGE}
    if stamp.exists():
        return tiffs, references
    for i, kind in enumerate(KINDS):
        pgm, pbm = base / f"page{i}.pgm", base / f"page{i}.pbm"
        run([str(maker), kind, language_of(i), str(i + 1), str(pgm), str(references[i]),
             str(pbm)])
        for name, compression in STORAGE.items():
            src = pbm if name == "g4" else pgm
            run(["ppm2tiff", "-c", compression, "-R", "300", str(src),
                 str(base / f"page{i}-{name}.tif")])
    for name in STORAGE:
        run(["tiffcp"] + [str(base / f"page{i}-{name}.tif") for i in range(len(KINDS))] +
            [str(tiffs[name])])
    stamp.write_text("")
    return tiffs, references


def folded(text):
    return " ".join(unicodedata.normalize("NFC", text).split())


def cer(bindir, reference, text, tmp):
    """Edits and reference length (after NFC and white-space folding)."""
    ref, got = folded(reference), folded(text)
    a, b = tmp / "ref.txt", tmp / "got.txt"
    a.write_text(ref)
    b.write_text(got)
    r = subprocess.run([str(bindir / "bench" / "pressglint-bench-ocr-page"), "cer", str(a),
                        str(b)], capture_output=True, text=True, check=True)
    return float(r.stdout) * len(ref), len(ref)


def pdftotext_pages(pdf, pages):
    out = []
    for p in range(1, pages + 1):
        r = subprocess.run(["pdftotext", "-f", str(p), "-l", str(p), str(pdf), "-"],
                           capture_output=True, text=True)
        out.append(r.stdout if r.returncode == 0 else "")
    return out


def pdfjs_pages(root, pdf, pages):
    r = subprocess.run(["node", str(root / "tests" / "node" / "text.mjs"), str(pdf)],
                       capture_output=True, text=True)
    texts = r.stdout.split("\f") if r.returncode == 0 else []
    return (texts + [""] * pages)[:pages]


def tools(bindir, cores):
    pg = str(bindir / "app" / "cli" / "pressglint")

    def pressglint(jobs):
        return lambda src, out: ([pg, "-q", "--ocr", LANGUAGES, "--jobs", str(jobs), "--sidecar",
                                  str(out.with_suffix(".txt")), str(src), str(out)], out)

    def ocrmypdf(jobs):
        return lambda src, out: (["ocrmypdf", "-q", "-l", LANGUAGES, "--jobs", str(jobs),
                                  str(src), str(out)], out)

    def tesseract(src, out):
        return ["tesseract", str(src), str(out.with_suffix("")), "-l", LANGUAGES, "pdf"], out

    return {
        "pressglint --ocr, 1 worker": pressglint(1),
        f"pressglint --ocr, {cores} workers": pressglint(cores),
        "OCRmyPDF, 1 job": ocrmypdf(1),
        f"OCRmyPDF, {cores} jobs": ocrmypdf(cores),
        "tesseract pdf": tesseract,
    }


def run_ocr(root, bindir, work, outdir, runs, cores, run, run_rounds, summarise, slug):
    tiffs, references = make_set(bindir, work, run)
    texts = [r.read_text() for r in references]
    pages = len(KINDS)
    report = {"languages": LANGUAGES, "kinds": KINDS, "sets": {}}
    tmp = outdir / "ocr-cer"
    tmp.mkdir(parents=True, exist_ok=True)
    for name, src in tiffs.items():
        cases = {}
        for tool, argv_of in tools(bindir, cores).items():
            def case(out, argv_of=argv_of, src=src):
                return argv_of(src, out.with_suffix(".pdf"))
            cases[tool] = case
        dest = outdir / f"ocr-{name}"
        dest.mkdir(parents=True, exist_ok=True)
        results = run_rounds(cases, runs, dest)
        summary = {t: summarise(r) for t, r in results.items()}
        for tool in cases:
            pdf = dest / (slug(tool) + ".pdf")
            scores = {}
            readers = {"pdftotext": pdftotext_pages(pdf, pages),
                       "pdf.js": pdfjs_pages(root, pdf, pages)}
            sidecar = pdf.with_suffix(".txt")
            if sidecar.exists():
                readers["recogniser"] = (sidecar.read_text().split("\f") + [""] * pages)[:pages]
            for reader, got in readers.items():
                per_kind = {}
                edits = length = 0
                for i, kind in enumerate(KINDS):
                    e, n = cer(bindir, texts[i], got[i], tmp)
                    per_kind[kind] = e / n if n else None
                    edits += e
                    length += n
                scores[reader] = {"all": edits / length if length else None, "kinds": per_kind}
            summary[tool]["cer"] = scores
            summary[tool]["pages"] = pages
        report["sets"][name] = summary
    return report


def render_ocr(rep):
    kinds = rep["kinds"]
    lines = ["", "### Recognition: --ocr against OCRmyPDF and tesseract", "",
             f"Eight A4 pages at 300 dpi ({', '.join(kinds)}; English and German in turn), "
             f"stored as Group 4, gray LZW and JPEG; `-l {rep['languages']}` everywhere. CER: "
             "character error rate against the known text after NFC and white-space folding.",
             "", "| set | tool | wall s/page | CPU s/page | peak MB | PDF KB | CER pdftotext | "
             "CER pdf.js | CER recogniser |", "|---|---|---|---|---|---|---|---|---|"]

    def pct(v):
        return "-" if v is None else f"{v * 100:.2f} %"

    for name, summary in rep["sets"].items():
        for tool, s in summary.items():
            if not s.get("ok"):
                lines.append(f"| {name} | {tool} | failed: {s.get('error', '')} | | | | | | |")
                continue
            c = s.get("cer", {})
            lines.append(
                f"| {name} | {tool} | {s['wall'] / s['pages']:.2f} | {s['cpu'] / s['pages']:.2f} | "
                f"{s['rss_mib']:.0f} | {s['size'] / 1024:.0f} | "
                f"{pct(c.get('pdftotext', {}).get('all'))} | {pct(c.get('pdf.js', {}).get('all'))} | "
                f"{pct(c.get('recogniser', {}).get('all'))} |")
    lines += ["", "Speed: OCRmyPDF's wall time over pressglint's (medians):", ""]
    for name, summary in rep["sets"].items():
        tools_ = list(summary)
        pairs = [(tools_[0], tools_[2]), (tools_[1], tools_[3])]
        cells = []
        for ours, theirs in pairs:
            a, b = summary[ours], summary[theirs]
            if a.get("ok") and b.get("ok") and a["wall"]:
                cells.append(f"{theirs} / {ours}: {b['wall'] / a['wall']:.2f}")
        lines.append(f"- {name}: " + "; ".join(cells))
    lines += ["", "CER by page kind (pdftotext / pdf.js), the gray set:", "",
              "| tool | " + " | ".join(kinds) + " |", "|---|" + "---|" * len(kinds)]
    for tool, s in rep["sets"].get("gray", {}).items():
        c = s.get("cer", {})
        cells = []
        for k in kinds:
            a = c.get("pdftotext", {}).get("kinds", {}).get(k)
            b = c.get("pdf.js", {}).get("kinds", {}).get(k)
            cells.append(f"{pct(a)} / {pct(b)}")
        lines.append(f"| {tool} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"
