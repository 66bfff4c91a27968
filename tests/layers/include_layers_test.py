#!/usr/bin/python3
"""The include check: a small tree with the README's layout table and one
file per case; the check passes on includes down the build order and fails,
naming the file and line, on each include that goes up.

    include_layers_test.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(TOP, "scripts", "include_layers.py")

README = """# Sample

## Layout

| folder | what |
|---|---|
| `platform/` | the operating system |
| `toolbox/` | the toolbox, in build order: `core/`, `graphics/` |
| `pdfcapture/` | capture |
| `recognition/` | recognition |
| `tools/` | generators |
| `tests/`, `bench/` | tests |

## Next section

| `app/` | not a layer: outside the layout section |
"""


def run_check(files, readme=README):
    """Exit code and output of the check over a tree holding `files`
    (path -> text) beside the README."""
    with tempfile.TemporaryDirectory() as top:
        with open(os.path.join(top, "README.md"), "w") as f:
            f.write(readme)
        for path, text in files.items():
            full = os.path.join(top, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, top], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class IncludeLayers(unittest.TestCase):
    def test_includes_down_the_order_pass(self):
        cases = [
            ("pdfcapture/capture.cpp", '#include "pdfcapture/capture.h"'),
            ("pdfcapture/capture.cpp", '#include "toolbox/graphics/port.h"'),
            ("pdfcapture/fonts/font.cpp", '#include "pdfcapture/devices/device.h"'),
            ("toolbox/graphics/port.cpp", '#include "toolbox/core/memory.h"'),
            ("toolbox/core/memory.cpp", '#include "platform/memory.h"'),
            ("recognition/driver.cpp", '#include <poppler/PDFDoc.h>'),
            ("recognition/driver.cpp", '#include "local_header.h"'),
            ("tests/platform/memory_test.cpp", '#include "recognition/driver.h"'),
            ("tools/trainer/trainer.cpp", '#include "recognition/driver.h"'),
            ("platform/memory.cpp", '// #include would be "recognition/driver.h"'),
            # An executable's entry links the layers above its folder.
            ("pdfcapture/main/capture_main.cpp", '#include "recognition/driver.h"'),
        ]
        for path, line in cases:
            with self.subTest(path=path, line=line):
                code, output = run_check({path: line + "\n"})
                self.assertEqual(code, 0, output)
                self.assertEqual(output, "")

    def test_a_planted_upward_include_fails_naming_its_place(self):
        cases = [
            ("pdfcapture/pdf_document.h", '#include "recognition/recognition_options.h"',
             'pdfcapture/pdf_document.h:2: includes "recognition/recognition_options.h": '
             "recognition/ is not below pdfcapture/"),
            ("toolbox/core/memory.cpp", '#include "toolbox/graphics/port.h"',
             "toolbox/graphics/ is not below toolbox/core/"),
            ("platform/memory.cpp", '  #  include <toolbox/core/memory.h>',
             "toolbox/core/ is not below platform/"),
            ("pdfcapture/fonts/font.inc", '#include "tools/trainer/trainer.h"',
             'includes "tools/trainer/trainer.h"'),
            ("recognition/driver.cpp", '#include "tests/support/alert_capture.h"',
             'includes "tests/support/alert_capture.h"'),
            # Only a folder named main is an entry.
            ("pdfcapture/domain/capture.cpp", '#include "recognition/driver.h"',
             "recognition/ is not below pdfcapture/"),
        ]
        for path, line, message in cases:
            with self.subTest(path=path, line=line):
                code, output = run_check({path: "// first line\n" + line + "\n"})
                self.assertEqual(code, 1, output)
                self.assertIn(message, output)
                self.assertEqual(len(output.splitlines()), 1, output)

    def test_every_upward_include_of_a_tree_is_listed(self):
        code, output = run_check({
            "platform/a.cpp": '#include "pdfcapture/b.h"\n#include "platform/a.h"\n',
            "toolbox/core/c.cpp": '#include "recognition/d.h"\n',
        })
        self.assertEqual(code, 1)
        self.assertEqual(len(output.splitlines()), 2, output)

    def test_a_readme_without_a_layout_table_is_an_error(self):
        code, output = run_check({"platform/a.cpp": "\n"}, readme="# Sample\n\nNo table.\n")
        self.assertEqual(code, 2)
        self.assertIn("no layout table", output)


if __name__ == "__main__":
    unittest.main()
