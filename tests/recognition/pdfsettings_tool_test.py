#!/usr/bin/env python3
"""korvalin_pdfsettings against the PDF tools a user has: after a write, a
second write and a removal, qpdf finds no error, every original byte is in
place, pdfinfo and pdftotext answer as before; a later update by another
program keeps its /Author; a signed PDF keeps its SHA-256; and a job on a
PDF whose settings hold an annotation, a zone and a disabled object shows
the annotation in its SVG and leaves the PDF byte for byte as it was.

usage: pdfsettings_tool_test.py TOOL KORVALIN FIXTURES
Exits 77 (skipped) when qpdf, pdfinfo or pdftotext is missing."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL, KORVALIN, FIXTURES = sys.argv[1:4]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, ok=True):
    result = subprocess.run(args, capture_output=True, timeout=600)
    if ok and result.returncode != 0:
        failures.append(" ".join(args) + " -> %d: %s" % (result.returncode, result.stderr.decode(errors="replace")))
    return result


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sha(path):
    return hashlib.sha256(read(path)).hexdigest()


def qpdf_clean(path):
    result = run("qpdf", "--check", path, ok=False)
    return result.returncode == 0 and b"No syntax or stream encoding errors" in result.stdout


def info(path):
    # The dates and the file size change with the file; the rest must not.
    lines = run("pdfinfo", path).stdout.decode(errors="replace").splitlines()
    return [l for l in lines if not l.startswith(("File size", "Optimized", "PDF version", "Incremental"))]


def text(path):
    return run("pdftotext", path, "-").stdout


SETTINGS = """DebutConfig
VolumeGeneral 90
InstrumentsBegin
 InstrumentBegin NumPart 0 Channel 2 idDigit 4100 decalageDemiTon -14 InstrumentEnd
InstrumentsEnd
CorrectionSymbolsBegin
 CorrectionBegin DisableObject IndexInPdf 40 Param 40 0 CorrectionEnd
CorrectionSymbolsEnd
AnnotationsBegin
Begin
	 type 1349481332
	 numPage 0
	 frame 100.000000 200.000000 300.000000 260.000000
	 AnnPitStr 10 StoredNote
End
AnnotationsEnd
ZonesBegin
 Begin areaKind 1 areaPageStart 0 areaPageEnd 0 areaMode 0 areaRect 0.0 0.0 300.0 200.0 End
ZonessEnd
FinConfig
"""


def write_then_remove(work, source):
    """Write, write again, remove, on a copy of source."""
    name = os.path.basename(source)
    pdf = os.path.join(work, name)
    shutil.copyfile(source, pdf)
    original = read(pdf)
    before_info, before_text = info(pdf), text(pdf)
    settings = os.path.join(work, "settings.txt")
    with open(settings, "w") as f:
        f.write(SETTINGS)

    run(TOOL, "write", pdf, settings)
    once = read(pdf)
    check(once[: len(original)] == original, name + ": every original byte in place")
    check(run("cmp", "-n", str(len(original)), source, pdf, ok=False).returncode == 0, name + ": cmp -n")
    check(qpdf_clean(pdf), name + ": qpdf --check after write")
    check(info(pdf) == before_info, name + ": pdfinfo as before")
    check(text(pdf) == before_text, name + ": pdftotext as before")
    stored = run(TOOL, "read", pdf).stdout.decode(errors="replace")
    check("StoredNote" in stored and "decalageDemiTon -14" in stored and "ZonessEnd" in stored,
          name + ": read prints the stored blocks")

    run(TOOL, "write", pdf)
    check(read(pdf) == once, name + ": two writes give the same file")
    run(TOOL, "remove", pdf)
    check(read(pdf) == original, name + ": write then remove gives the original")
    check(qpdf_clean(pdf), name + ": qpdf --check after removal")
    backup = os.path.join(work, os.path.splitext(name)[0] + ".bak.pdf")
    check(run("cmp", source, backup, ok=False).returncode == 0, name + ": the backup is the original")
    check(run(TOOL, "read", pdf, ok=False).returncode == 1, name + ": nothing to read after removal")


def author_update(work):
    pdf = os.path.join(work, "author.pdf")
    shutil.copyfile(os.path.join(FIXTURES, "settings", "author-update.pdf"), pdf)
    settings = os.path.join(work, "settings.txt")

    def author():
        found = re.search(r"^Author:\s*(.*)$", run("pdfinfo", pdf).stdout.decode(), re.M)
        return found.group(1) if found else None

    check(author() == "Later Program", "author fixture names its author")
    run(TOOL, "write", pdf, settings)
    check(author() == "Later Program", "our write keeps the later /Author")
    check(qpdf_clean(pdf), "author fixture: qpdf --check after write")
    # Yet another program updates the file after our object.
    data = read(pdf)
    previous = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
    obj = len(data)
    data += b"2 0 obj\n<< /Title (Settings fixture) /Author (Third Program) >>\nendobj\n"
    xref = len(data)
    data += (b"xref\n2 1\n%010d 00000 n \ntrailer\n<< /Size 7 /Root 1 0 R /Info 2 0 R /Prev %d >>\n"
             b"startxref\n%d\n%%%%EOF\n" % (obj, previous, xref))
    with open(pdf, "wb") as f:
        f.write(data)
    run(TOOL, "write", pdf, settings)
    check(read(pdf)[: len(data)] == data, "a write after another update keeps it whole")
    check(author() == "Third Program", "the third program's /Author after our write")
    run(TOOL, "remove", pdf)
    check(author() == "Third Program", "the third program's /Author after removal")
    check(qpdf_clean(pdf), "author fixture: qpdf --check after removal")
    check(len(read(pdf)) == len(data), "removal cuts our last update only")


def signed(work):
    pdf = os.path.join(work, "signed.pdf")
    shutil.copyfile(os.path.join(FIXTURES, "settings", "signed.pdf"), pdf)
    digest = sha(pdf)
    result = run(TOOL, "write", pdf, os.path.join(work, "settings.txt"), ok=False)
    check(result.returncode == 1 and b"signed" in result.stderr, "a signed PDF is refused with a message")
    check(sha(pdf) == digest, "a signed PDF keeps its SHA-256")
    check(not os.path.exists(os.path.join(work, "signed.bak.pdf")), "no backup of a refused PDF")


def job(work):
    folder = os.path.join(work, "job")
    os.mkdir(folder)
    pdf = os.path.join(folder, "twinkle.pdf")
    shutil.copyfile(os.path.join(FIXTURES, "pdf", "abcm2ps-twinkle.pdf"), pdf)
    run(TOOL, "write", pdf, os.path.join(work, "settings.txt"))
    digest = sha(pdf)
    env = dict(os.environ, HOME=folder)
    subprocess.run([KORVALIN, "-c", "-format", "SVG", pdf], capture_output=True, timeout=600, env=env, cwd=folder)
    svg = os.path.join(folder, "twinkle page-1.svg")
    check(os.path.exists(svg), "the job wrote the page's SVG")
    page = read(svg) if os.path.exists(svg) else b""
    # The annotation is drawn in its font's glyph outlines: a run of ten glyph
    # uses, no text element, and the page still renders.
    run_ = re.search(rb'<g transform="translate\([^"]*\) scale\([^"]*\)" stroke="none" fill="#000000">\r\n'
                     rb'((?:<use x="[0-9.]+" xlink:href="#[^"]+" />\r\n)+)', page)
    check(run_ is not None and run_.group(1).count(b"<use ") == 10, "the stored annotation is a run of ten glyphs")
    check(b"<text" not in page and b"StoredNote" not in page, "no text element for the annotation")
    if shutil.which("rsvg-convert"):
        png = os.path.join(folder, "page.png")
        check(subprocess.run(["rsvg-convert", svg, "-o", png]).returncode == 0, "rsvg-convert renders the page")
    subprocess.run([KORVALIN, "-c", "-format", "XML", pdf], capture_output=True, timeout=600, env=env, cwd=folder)
    check(os.path.exists(os.path.join(folder, "twinkle.xml")), "the job wrote its MusicXML")
    check(sha(pdf) == digest, "a job leaves the PDF byte for byte")


def main():
    for tool in ("qpdf", "pdfinfo", "pdftotext", "cmp"):
        if not shutil.which(tool):
            print(tool, "is missing: skipped")
            return 77
    usage = subprocess.run([TOOL], capture_output=True)
    check(usage.returncode == 2 and b"usage" in usage.stderr, "no arguments gives the usage")
    with tempfile.TemporaryDirectory() as work:
        write_then_remove(work, os.path.join(FIXTURES, "settings", "tiny.pdf"))
        write_then_remove(work, os.path.join(FIXTURES, "pdf", "abcm2ps-twinkle.pdf"))
        write_then_remove(work, os.path.join(FIXTURES, "pdf", "musescore-BWV_0773.pdf"))
        author_update(work)
        signed(work)
        missing = run(TOOL, "write", os.path.join(work, "none.pdf"), ok=False)
        check(missing.returncode == 1, "a missing PDF fails")
        job(work)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
