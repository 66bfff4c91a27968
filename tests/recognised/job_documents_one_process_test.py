#!/usr/bin/env python3
"""One job given several PDFs converts them in one process, one after the
other, with what the process keeps from document to document (Poppler's
parameters, the glyph base, the font list). Each MusicXML it writes must be
byte for byte the one a process of its own writes (the stored file of
tests/fixtures/pdf-musicxml/, its <software> line left out). The PDFs
alternate between prints whose paths are read again as symbols (a second
attempt in the same document) and a print with a music font.

    job_documents_one_process_test.py KORVALIN FIXTURES
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture_musicxml_test  # noqa: E402

# In the order the job meets them: paths read again, a music font, then
# paths again after it.
DOCUMENTS = ["abcm2ps-abctab", "lilypond-FaurReveSample", "abcm2ps-twinkle"]


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    korvalin, fixtures = os.path.abspath(sys.argv[1]), sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        home = os.path.join(folder, "home")
        os.mkdir(home)
        for name in DOCUMENTS:
            shutil.copyfile(os.path.join(fixtures, "pdf", name + ".pdf"), os.path.join(folder, name + ".pdf"))
        job = subprocess.run([korvalin, "-c", "-v", "0", "-format", "XML"] + [name + ".pdf" for name in DOCUMENTS],
                             cwd=folder, env=dict(os.environ, HOME=home), stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=600)
        if job.returncode != 0:
            print("FAIL the job ended with %d: %s" % (job.returncode, job.stderr.decode("utf-8", "replace")[-400:]))
            return 1
        for name in DOCUMENTS:
            written = os.path.join(folder, name + ".xml")
            expected_path = os.path.join(fixtures, fixture_musicxml_test.EXPECTED_FOLDER, name + ".xml")
            if not os.path.exists(written):
                print("FAIL %s: no MusicXML written" % name)
                failures += 1
                continue
            with open(written, "rb") as f:
                got = fixture_musicxml_test.without_stamp(f.read())
            with open(expected_path, "rb") as f:
                expected = f.read()
            if got != expected:
                print("FAIL %s: differs from the file a process of its own writes" % name)
                failures += 1
    print("%d passed, %d failed" % (len(DOCUMENTS) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
