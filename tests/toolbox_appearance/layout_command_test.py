#!/usr/bin/env python3
"""korvalin-toolbox layout as a user runs it: the lines it reports cut the
file back into pieces that decode alone and join into the file, no line
passes the width unless it holds one character, --nowrap breaks only after
CR or LF, and broken UTF-8 or wrong arguments end cleanly."""
import os
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
FIXTURES = sys.argv[2]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def layout(path, *options):
    return subprocess.run([TOOL, "layout", *options, path], capture_output=True, timeout=120)


def parse(stdout):
    lines = stdout.decode("ascii").splitlines()
    head = lines[0].split()
    assert head[0] == "lines" and head[2] == "height", lines[0]
    count = int(head[1])
    rows = []
    for i, row in enumerate(lines[1:]):
        words = row.split()
        assert words[0] == "line" and int(words[1]) == i and words[2] == "start" and words[4] == "width", row
        rows.append((int(words[3]), int(words[5])))
    assert len(rows) == count, (count, len(rows))
    return count, int(head[3]), rows


def pieces(data, rows):
    starts = [start for start, _ in rows] + [len(data)]
    return [data[starts[i]:starts[i + 1]] for i in range(len(rows))]


def check_cut(name, data, rows):
    if data:
        check(rows and rows[0][0] == 0, f"{name}: the first line does not start at 0")
    starts = [start for start, _ in rows]
    check(all(a < b for a, b in zip(starts, starts[1:])), f"{name}: line starts do not increase: {starts}")
    check(b"".join(pieces(data, rows)) == data, f"{name}: the lines joined are not the file")


def check_wrapped(name, data, width, minimum_lines):
    result = layout(os.path.join(FIXTURES, name), "--width", str(width))
    check(result.returncode == 0, f"{name}: exit {result.returncode}: {result.stderr!r}")
    if result.returncode != 0:
        return
    count, height, rows = parse(result.stdout)
    check(count >= minimum_lines, f"{name}: only {count} lines at width {width}")
    check(height > 0, f"{name}: height {height}")
    check_cut(name, data, rows)
    for i, (piece, (_, w)) in enumerate(zip(pieces(data, rows), rows)):
        try:
            text = piece.decode("utf-8")
        except UnicodeDecodeError:
            check(False, f"{name}: line {i} cuts a character: {piece!r}")
            continue
        shown = text.rstrip("\r\n")
        check(w <= width or len(shown) == 1, f"{name}: line {i} is {w} wide: {shown!r}")
        check(w > 0 or not shown.strip(), f"{name}: line {i} measures 0: {shown!r}")


def check_nowrap(name, data, expected_lines):
    result = layout(os.path.join(FIXTURES, name), "--width", "150", "--nowrap")
    check(result.returncode == 0, f"{name} --nowrap: exit {result.returncode}")
    if result.returncode != 0:
        return
    count, _, rows = parse(result.stdout)
    check(count == expected_lines, f"{name} --nowrap: {count} lines, expected {expected_lines}")
    check_cut(name + " --nowrap", data, rows)
    for i, piece in enumerate(pieces(data, rows)[:-1]):
        check(piece[-1:] in (b"\r", b"\n"), f"{name} --nowrap: line {i} ends without a break: {piece!r}")


def main():
    french = open(os.path.join(FIXTURES, "layout-french.txt"), "rb").read()
    japanese = open(os.path.join(FIXTURES, "layout-japanese.txt"), "rb").read()
    check_wrapped("layout-french.txt", french, 150, 5)
    check_wrapped("layout-japanese.txt", japanese, 150, 4)
    check_nowrap("layout-french.txt", french, 1)
    check_nowrap("layout-japanese.txt", japanese, 2)

    with tempfile.TemporaryDirectory() as folder:
        # Broken UTF-8: stray continuation bytes, cut sequences, 0xFE and
        # 0xFF, among words, CJK and line breaks, at several widths.
        broken = [
            b"\x80\x80abc \xbf def",
            b"caf\xc3",
            b"\xe3\x81 \xe3\x81\x82\xe3",
            b"\xfe\xff\xfe word \xff\r\n\xf0\x9f",
            b"\xf8\x88\x80\x80\x80 \xfc\x84\x80\x80\x80\x80\r\r\n\n",
            b"\xc3" * 50 + b" " + b"\x80" * 50,
            french[:40] + b"\xe2\x82" + japanese[3:60] + b"\xf4\x90\x80\x80",
        ]
        for i, data in enumerate(broken):
            path = os.path.join(folder, f"broken{i}.txt")
            with open(path, "wb") as f:
                f.write(data)
            for options in (["--width", "1"], ["--width", "30"], ["--width", "150"], ["--nocharwrap"], ["--nowrap"]):
                result = layout(path, *options)
                label = f"broken{i} {' '.join(options)}"
                check(result.returncode == 0, f"{label}: exit {result.returncode}: {result.stderr[-300:]!r}")
                if result.returncode == 0:
                    _, _, rows = parse(result.stdout)
                    check_cut(label, data, rows)

        empty = os.path.join(folder, "empty.txt")
        open(empty, "wb").close()
        result = layout(empty)
        check(result.returncode == 0 and parse(result.stdout)[0] == 0, f"empty file: {result!r}")

        # Wrong arguments and missing files: a message and a non-zero exit.
        missing = os.path.join(folder, "missing.txt")
        for args, code in (([missing], 1), (["--width", "0", empty], 2), (["--width", "abc", empty], 2),
                           (["--width", empty], 2), (["--bogus", empty], 2), ([], 2), ([empty, empty], 2)):
            result = subprocess.run([TOOL, "layout", *args], capture_output=True, timeout=60)
            check(result.returncode == code, f"layout {args}: exit {result.returncode}, expected {code}")
            check(result.stderr.strip() != b"", f"layout {args}: no message")
            check(result.stdout == b"", f"layout {args}: printed {result.stdout!r}")

    if failures:
        print("\n".join(failures))
        print(f"0 passed, {len(failures)} failed")
        return 1
    print("layout command: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
