#!/usr/bin/python3
"""Checks that every #include of the program's folders points down the build
order: a file may include its own folder and the folders listed above it in
the README's layout table, never one listed below it. Tests, benchmarks and
tools may include anything, and so may an executable's entry in a folder's
"main/" (the build keeps it out of the folder's library: it links the
layers the program is made of).

    include_layers.py [SOURCE_FOLDER]

Lists every upward include as "file:line: ..." and exits with 1 when there is
one, 2 when the layout table cannot be read, 0 otherwise.
"""
import os
import re
import sys

# Folders whose files are not checked; they sit above every layer.
UNCHECKED = ("tests", "bench", "tools", "data")
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
FOLDER = re.compile(r"`([A-Za-z0-9_]+)/`")


def read_layers(readme):
    """The folders of the layout table in build order, lowest first, as
    paths ("toolbox/core"). A row's subfolders named in its second cell
    ("`core/`, `graphics/`") are layers of their own, in that order."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("## Layout")
    except ValueError:
        return None
    layers = []
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) < 2 or not line.lstrip().startswith("|"):
            continue
        folders = FOLDER.findall(cells[0])
        for folder in folders:
            if folder in UNCHECKED:
                continue
            subfolders = FOLDER.findall(cells[1]) if len(folders) == 1 else []
            if subfolders:
                layers.extend(folder + "/" + sub for sub in subfolders)
            else:
                layers.append(folder)
    return layers or None


def layer_of(path, layers):
    """The layer a project path ("toolbox/core/memory.h") belongs to, as
    its index, or None when no layer holds it."""
    for index, layer in enumerate(layers):
        if path == layer or path.startswith(layer + "/"):
            return index
    return None


def upward_includes(top, layers):
    """(file, line number, included path, includer layer, included layer)
    for every include of a layer above the includer's."""
    roots = {layer.split("/")[0] for layer in layers}
    found = []
    for root in sorted(roots):
        for folder, subfolders, files in os.walk(os.path.join(top, root)):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, top).replace(os.sep, "/")
                own = layer_of(relative, layers)
                if own is None or "/main/" in "/" + relative:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        match = INCLUDE.match(text)
                        if not match:
                            continue
                        included = match.group(1)
                        if included.split("/")[0] in UNCHECKED:
                            found.append((relative, number, included, layers[own], included))
                            continue
                        target = layer_of(included, layers)
                        if target is not None and target > own:
                            found.append((relative, number, included, layers[own], layers[target]))
    return found


def main(argv):
    top = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    layers = read_layers(os.path.join(top, "README.md"))
    if layers is None:
        print(f"{top}/README.md: no layout table under \"## Layout\"", file=sys.stderr)
        return 2
    found = upward_includes(top, layers)
    for relative, number, included, own, target in found:
        print(f"{relative}:{number}: includes \"{included}\": {target}/ is not below {own}/")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
