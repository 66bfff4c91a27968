#!/usr/bin/python3
"""Engraves the abcm2ps training sheets and labels every path they draw.

    make_sheets.py [--output DIR] [--scale S ...] ABC...

For each ABC file and scale: abcm2ps writes PostScript, ps2pdf turns it into
"<name>-s<scale>.pdf" (the sheet the trainer captures), and Ghostscript runs
the same PostScript once more with label_hooks.ps before it and
label_classes.ps inserted after abcm2ps's prolog, which prints the box of
every fill and stroke with the class of the symbol procedure that drew it.
Those lines go to "<name>-s<scale>.labels.txt" beside the PDF:

    page class symbol operator llx lly urx ury    (PDF points, origin bottom left)

"symbol" numbers each symbol drawn (0 for what no symbol procedure drew).

With no --scale the sheets are made at abcm2ps's default scale only.
--label-only ABC PDF writes the label file of a PDF that abcm2ps made from
ABC with its default options and ps2pdf (the corpus PDFs of the tests).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HOOKS = os.path.join(HERE, "label_hooks.ps")
CLASSES = os.path.join(HERE, "label_classes.ps")
LINE = re.compile(r"^(\d+) (\S+) (\d+) (\w+) (-?[\d.e+-]+) (-?[\d.e+-]+) (-?[\d.e+-]+) (-?[\d.e+-]+)$")


def run(command, check=True, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)
    if check and result.returncode != 0:
        sys.exit("%s failed:\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result.stdout


def engrave(abc, ps, options):
    # abcm2ps also fails on faults of the tune it has engraved all the same
    # (a tie without a note to end on): what counts is the page it wrote.
    run(["abcm2ps"] + options + ["-O", ps, abc], check=False)
    if not os.path.exists(ps) or os.path.getsize(ps) == 0:
        sys.exit("%s: abcm2ps wrote no PostScript" % abc)


def label(ps, labels, work):
    text = open(ps, encoding="latin-1").read()
    at = text.find("%%EndSetup")
    if at < 0:
        sys.exit("%s: no %%%%EndSetup line: not abcm2ps PostScript" % ps)
    marked = os.path.join(work, "marked.ps")
    with open(marked, "w", encoding="latin-1") as out:
        out.write(text[:at] + "(%s) run\n" % CLASSES + text[at:])
    # SAFER, with only the class file readable by the PostScript.
    output = run(["gs", "-q", "-dSAFER", "--permit-file-read=" + CLASSES, "-dBATCH", "-dNOPAUSE",
                  "-sDEVICE=nullpage", HOOKS, marked])
    lines = []
    for line in output.splitlines():
        match = LINE.match(line.strip())
        if not match:
            sys.exit("%s: unexpected Ghostscript output %r" % (ps, line))
        box = ["%.3f" % float(match.group(i)) for i in range(5, 9)]
        lines.append(" ".join([match.group(i) for i in range(1, 5)] + box))
    if not lines:
        sys.exit("%s: nothing was drawn" % ps)
    with open(labels, "w") as out:
        out.write("# Paths of %s: page class symbol operator llx lly urx ury (PDF points)\n" %
                  os.path.basename(labels).replace(".labels.txt", ".pdf"))
        out.write("\n".join(lines) + "\n")


def make(abc, pdf, options):
    work = tempfile.mkdtemp(prefix="abcm2ps-sheet-")
    try:
        ps = os.path.join(work, "sheet.ps")
        engrave(abc, ps, options)
        # Fixed dates keep the PDF the same from one run to the next.
        run(["ps2pdf", "-dPDFSETTINGS=/default", ps, pdf],
            env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
        label(ps, pdf[:-4] + ".labels.txt", work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=HERE)
    parser.add_argument("--scale", action="append", default=[])
    parser.add_argument("--label-only", nargs=2, metavar=("ABC", "PDF"))
    parser.add_argument("abc", nargs="*")
    args = parser.parse_args()
    for tool in ("abcm2ps", "ps2pdf", "gs"):
        if shutil.which(tool) is None:
            sys.exit("%s is needed (Debian packages abcm2ps, ghostscript)" % tool)
    if args.label_only:
        abc, pdf = args.label_only
        if not pdf.endswith(".pdf"):
            parser.error("the PDF's name must end in .pdf")
        work = tempfile.mkdtemp(prefix="abcm2ps-label-")
        try:
            ps = os.path.join(work, "sheet.ps")
            engrave(abc, ps, [])
            label(ps, pdf[:-4] + ".labels.txt", work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return
    if not args.abc:
        parser.error("no ABC file")
    for abc in args.abc:
        name = os.path.splitext(os.path.basename(abc))[0]
        for scale in args.scale or [None]:
            options = ["-s", scale] if scale else []
            suffix = "-s" + scale.replace(".", "") if scale else ""
            pdf = os.path.join(args.output, name + suffix + ".pdf")
            make(abc, pdf, options)
            print(pdf)


if __name__ == "__main__":
    main()
