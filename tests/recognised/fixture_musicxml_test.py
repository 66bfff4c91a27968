#!/usr/bin/env python3
"""The MusicXML a job writes for every fixture PDF, byte for byte against
the expected file stored beside the fixtures (tests/fixtures/pdf-musicxml/,
one per PDF). Only the <software> line, which names the build, is left out
of the comparison. A speed-up must leave every byte as it was; a mend that
is meant to change what is written stores the new files with --update and
says why in its commit.

    fixture_musicxml_test.py KORVALIN FIXTURES [--update]
"""
import concurrent.futures
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import job_truth_test  # noqa: E402

EXPECTED_FOLDER = "pdf-musicxml"


def without_stamp(data):
    return b"".join(line for line in data.splitlines(keepends=True) if b"<software>" not in line)


def convert(korvalin, pdf):
    """The written MusicXML without its stamp, or None when the job wrote none.
    A conversion the job tests of this run already made and checked is
    taken as it is (KORVALIN_JOB_RESULTS); one they would not keep (no
    file, or a file that fails their checks) is made here."""
    with tempfile.TemporaryDirectory() as folder:
        fixtures = os.path.dirname(os.path.dirname(pdf))
        relative = os.path.relpath(pdf, fixtures)
        shared = job_truth_test.convert(korvalin, fixtures, relative, folder, [])
        if shared:
            with open(shared, "rb") as f:
                return without_stamp(f.read())
    with tempfile.TemporaryDirectory() as folder:
        home = os.path.join(folder, "home")
        os.mkdir(home)
        source = os.path.join(folder, os.path.basename(pdf))
        shutil.copyfile(pdf, source)
        env = dict(os.environ, HOME=home)
        subprocess.run([korvalin, "-c", "-v", "0", "-format", "XML", source], cwd=folder, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        written = source[:-4] + ".xml"
        if not os.path.exists(written):
            return None
        with open(written, "rb") as f:
            return without_stamp(f.read())


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    korvalin, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    update = "--update" in sys.argv[3:]
    folder = os.path.join(fixtures, "pdf")
    expected_folder = os.path.join(fixtures, EXPECTED_FOLDER)
    pdfs = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".pdf"))
    if not pdfs:
        print("no fixture PDF in %s" % folder, file=sys.stderr)
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        written = dict(zip(pdfs, pool.map(lambda pdf: convert(korvalin, pdf), pdfs)))

    failures = 0
    for pdf in pdfs:
        name = os.path.basename(pdf)[:-4] + ".xml"
        expected_path = os.path.join(expected_folder, name)
        got = written[pdf]
        if update:
            os.makedirs(expected_folder, exist_ok=True)
            if got is None:
                if os.path.exists(expected_path):
                    os.remove(expected_path)
            else:
                with open(expected_path, "wb") as f:
                    f.write(got)
            continue
        expected = None
        if os.path.exists(expected_path):
            with open(expected_path, "rb") as f:
                expected = f.read()
        if got == expected:
            continue
        failures += 1
        if expected is None:
            print("FAIL %s: written, but no expected file %s (run with --update)" % (name, expected_path))
        elif got is None:
            print("FAIL %s: no MusicXML written" % name)
        else:
            diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(),
                                        got.decode("utf-8", "replace").splitlines(), "expected", "written",
                                        lineterm="", n=1)
            print("FAIL %s differs:" % name)
            for line in list(diff)[:20]:
                print("  " + line)
    if update:
        print("stored the MusicXML of %d PDFs in %s" % (len(pdfs), expected_folder))
        return 0
    print("%d passed, %d failed" % (len(pdfs) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
