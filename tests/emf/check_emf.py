#!/usr/bin/env python3
"""Translates the EMF files of other programs in files/ into PDF with examples/emf2pdf and
checks each: qpdf --check passes, pdftotext gives back its words, mutool renders it without an
error, and the rendering is close to the reference rendering in reference/ by the measure of
emfcompare.py (MAD and OVER at most the file's limits below).

  check_emf.py [--report] EMF2PDF DIR     (DIR holds files/ and reference/)

With --report the measures are printed as a table and limits are not applied.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emfcompare  # noqa: E402

WORDS = {
    "chart": ["Quarterly sales", "North", "South", "Target", "Q1", "Q2", "Q3", "Q4", "100",
              "Quarter"],
    "diagram": ["Order flow", "Receive", "Check stock", "Ship", "Reorder", "out of stock",
                "in stock: ship"],
    "curves": ["Curves and clips", "inside"],
    "pictures": ["Holiday pictures", "The hills at noon", "Flag",
                 "Caption text stays text in the PDF."],
    "chartobject": ["Quarterly sales", "North", "South", "Target", "Q1", "Q4", "100", "Units",
                    "Quarter"],
    "extras": ["Gradients and turns", "Plain bold and italic words"],
    "patterns": ["Patterns and holes", "Underlined serif"],
    "drawing": ["Order flow in Draw", "Receive", "Check", "stock", "Ship", "out of"],
}

# Largest MAD and OVER (percent) each file may show: what the translation gives now plus a
# margin for other renderer builds. Before the device scale, baseline text and bitmap fixes,
# the Inkscape files measured 5.5 to 16.7 MAD, LibreOffice's pictures 26.4 and its other files
# of a 98 mm screen 1.8 to 2.5 (drawn 0.7 % too large).
LIMITS = {
    "inkscape-chart": (2.0, 5.0),
    "inkscape-diagram": (1.5, 4.0),
    "inkscape-curves": (2.0, 4.0),
    "inkscape-pictures": (2.5, 7.0),
    "inkscape-extras": (2.0, 5.0),
    "inkscape-patterns": (2.0, 4.0),
    "libreoffice-chart": (1.5, 4.0),
    "libreoffice-diagram": (1.5, 4.0),
    "libreoffice-curves": (2.0, 5.0),
    "libreoffice-pictures": (2.5, 7.0),
    "libreoffice-chartobject": (2.5, 7.0),
    "libreoffice-drawing": (3.0, 7.0),
}


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def check(emf2pdf, emf, reference, work):
    """The failures of one file (empty when it passes) and its (mad, over)."""
    base = os.path.basename(emf)[:-4]
    pdf = os.path.join(work, base + ".pdf")
    r = run([emf2pdf, emf, pdf])
    if r.returncode != 0:
        return [f"emf2pdf failed: {r.stderr.strip()}"], None
    failures = []
    r = run(["qpdf", "--check", pdf])
    if r.returncode != 0:
        failures.append(f"qpdf --check: {r.stdout.strip()} {r.stderr.strip()}")
    r = run(["pdftotext", pdf, "-"])
    text = " ".join(r.stdout.split())
    for words in WORDS[base.split("-", 1)[1]]:
        if words not in text:
            failures.append(f"pdftotext lacks {words!r} (it gives {text!r})")
    width, height = emfcompare.frame_size(emf)
    pgm = os.path.join(work, base + ".pgm")
    r = run(["mutool", "draw", "-q", "-w", str(width), "-h", str(height), "-c", "gray", "-o",
             pgm, pdf, "1"])
    errors = [line for line in r.stderr.splitlines() if re.search(r"error", line, re.I)]
    if r.returncode != 0 or errors:
        return failures + [f"mutool draw: {r.stderr.strip()}"], None
    measure = emfcompare.measure(emfcompare.read(reference), emfcompare.read(pgm))
    return failures, measure


def main(argv):
    report = argv[:1] == ["--report"]
    if report:
        argv = argv[1:]
    if len(argv) != 2:
        sys.exit(__doc__)
    emf2pdf, root = argv
    names = sorted(f[:-4] for f in os.listdir(os.path.join(root, "files")) if f.endswith(".emf"))
    if not names:
        sys.exit("no EMF files in " + os.path.join(root, "files"))
    failed = False
    with tempfile.TemporaryDirectory() as work:
        if report:
            print("| file | MAD % | OVER % |\n|---|---|---|")
        for name in names:
            failures, measure = check(emf2pdf, os.path.join(root, "files", name + ".emf"),
                                      os.path.join(root, "reference", name + ".png"), work)
            if measure is not None:
                mad, over = measure
                if report:
                    print(f"| {name} | {mad:.2f} | {over:.2f} |")
                else:
                    limit_mad, limit_over = LIMITS[name]
                    if mad > limit_mad or over > limit_over:
                        failures.append(f"rendering differs from the reference: MAD {mad:.2f} "
                                        f"(at most {limit_mad}), OVER {over:.2f} "
                                        f"(at most {limit_over})")
                    print(f"{name}: MAD {mad:.2f} OVER {over:.2f}")
            for f in failures:
                print(f"{name}: {f}")
            failed = failed or bool(failures)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
