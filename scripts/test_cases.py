#!/usr/bin/python3
"""Checks that a test run ran every GoogleTest case its programs list.

    test_cases.py BUILD_FOLDER

CTest runs one test per suite; each test program's cases are listed in
BUILD_FOLDER/test-cases/<label>.txt ("Suite.Case" a line) when it is linked,
and each suite writes its GoogleTest XML report under
BUILD_FOLDER/Testing/cases/<label>/. Prints how many cases were listed, ran
and were skipped, names every listed case that did not run (a suite that
crashed or was never registered) and every case that ran unlisted (a stale
list), and exits 1 on either.
"""
import os
import sys
import xml.etree.ElementTree as ET


def listed_cases(build):
    """label -> set of "Suite.Case" from the lists written at link time."""
    folder = os.path.join(build, "test-cases")
    lists = {}
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".txt"):
            with open(os.path.join(folder, name)) as f:
                lists[name[:-4]] = {line.strip() for line in f if line.strip()}
    return lists


def ran_cases(folder):
    """("Suite.Case" that ran, those skipped) from every XML report below
    `folder`. A report that cannot be read counts as no case run."""
    ran, skipped = set(), set()
    for top, _, files in os.walk(folder):
        for name in files:
            if not name.endswith(".xml"):
                continue
            try:
                root = ET.parse(os.path.join(top, name)).getroot()
            except ET.ParseError:
                continue
            for case in root.iter("testcase"):
                if case.get("status", "run") != "run":
                    continue  # disabled: listed by nobody
                full = case.get("classname", "") + "." + case.get("name", "")
                ran.add(full)
                if case.get("result") == "skipped":
                    skipped.add(full)
    return ran, skipped


def main(argv):
    if len(argv) != 2:
        print("usage: test_cases.py BUILD_FOLDER", file=sys.stderr)
        return 2
    build = argv[1]
    lists = listed_cases(build)
    if not lists:
        print(f"test_cases.py: no case lists in {build}/test-cases", file=sys.stderr)
        return 1
    listed_total = ran_total = 0
    all_skipped = []
    problems = []
    for label, listed in lists.items():
        ran, skipped = ran_cases(os.path.join(build, "Testing", "cases", label))
        listed_total += len(listed)
        ran_total += len(ran & listed)
        all_skipped += sorted(f"{label}: {case}" for case in skipped)
        problems += sorted(f"not run: {label}: {case}" for case in listed - ran)
        problems += sorted(f"ran but not listed: {label}: {case}" for case in ran - listed)
    print(f"Cases: {listed_total} listed, {ran_total} ran, {len(all_skipped)} of them skipped")
    for case in all_skipped:
        print(f"  skipped: {case}")
    for problem in problems:
        print(f"  {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
