#!/usr/bin/env python3
"""Page counts of recognised PDFs: each multi-page PDF converted with
`korvalin -c -format TLV` must lay out, in `scoredump --pages`, on as many
pages as pdfinfo counts in the PDF.

The test runs it on a few fixtures; over a whole folder of PDFs:
  pdf_page_counts.py --korvalin build/korvalin --scoredump build/scoredump FOLDER/*.pdf
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile


def pdf_pages(path):
    done = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=60)
    for line in done.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--korvalin", required=True)
    parser.add_argument("--scoredump", required=True)
    parser.add_argument("pdfs", nargs="+")
    args = parser.parse_args()
    met = total = 0
    for pdf in args.pdfs:
        wanted = pdf_pages(pdf)
        if wanted < 2:
            continue
        total += 1
        name = os.path.basename(pdf)
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, name)
            shutil.copyfile(pdf, copy)
            subprocess.run([os.path.abspath(args.korvalin), "-c", "-format", "TLV", copy], cwd=folder,
                           capture_output=True, timeout=600)
            written = [f for f in os.listdir(folder) if f.lower().endswith(".tlv")]
            if not written:
                print("%s: no TLV file written" % name)
                continue
            done = subprocess.run([args.scoredump, "--pages", os.path.join(folder, written[0])],
                                  capture_output=True, timeout=120)
            if done.returncode != 0:
                print("%s: scoredump --pages exit %d" % (name, done.returncode))
                continue
            pages = len(json.loads(done.stdout)["pages"])
            if pages == wanted:
                met += 1
            print("%s: %d pages, pdfinfo %d%s" % (name, pages, wanted, "" if pages == wanted else "  <-- differs"))
    print("%d of %d multi-page PDFs keep their page count" % (met, total))
    return 0 if met == total else 1


if __name__ == "__main__":
    sys.exit(main())
