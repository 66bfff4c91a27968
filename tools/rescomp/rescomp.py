#!/usr/bin/env python3
"""Resource compiler: builds the toolbox's resource files (".rsr") from the
readable sources in data/resources/.

    tools/rescomp/rescomp.py [--check] [-o OUTDIR] SOURCE...

Regenerate the committed files after editing a source:

    python3 tools/rescomp/rescomp.py -o data/Wvemo data/resources/*.txt

--check compiles into memory and fails (exit 1) when a file in OUTDIR
differs, so a test can tell that the committed files are up to date.

Source syntax (one statement per line, '#' starts a comment outside quotes):

    output NAME.rsr [NAME2.rsr ...]       files written from this source
    resource 'TYPE' ID ["name"] KIND      then the body, then a line "end"

KIND and its body lines:
    strings   one quoted string a line: a 'STR#' list
    palette   one colour a line, three 16-bit hex components: a 'pltt'
    cursor    16 data rows, 16 mask rows ('X' set, '.' clear), "hotspot V H"
    icon      32 rows of 32 characters ('X' set, '.' clear): an 'ICON' bitmap
    hex       hexadecimal bytes, any spacing (may be empty)
    menu      a 'MENU': a line title "TEXT" (and "disabled" after it for a
              menu switched off), then one line per item:
              item "TEXT" [key C] [icon N] [mark N] [style BIUOS] [disabled]
              key takes a character or a byte 0xHH (0x1B: hierarchical,
              the submenu id in mark); mark takes a byte or "check"
    menubar   an 'MBAR': menu ids, any number a line

Quoted strings are UTF-8 in the source and Mac Roman in the file; they take
the escapes \\" \\\\ \\n \\r \\t and \\xHH.

File layout written (big-endian): a 256-byte header (data offset 256, map
offset, data length, map length, the tag "Vemo", zeros), the data records
(4-byte length and the bytes) in source order, then the map: the banner
"[WVEMO,resource map, 99]", type list offset 28, name list offset, type count
- 1, the type entries in order of first appearance, 12-byte references in
source order, then the names.
"""
import struct
import sys
from pathlib import Path

BANNER = b"[WVEMO,resource map, 99]"


class SourceError(Exception):
    pass


def split_words(line, where):
    """Words of a line: bare words, 'four-char' codes and "quoted strings"."""
    words = []
    i = 0
    while i < len(line):
        c = line[i]
        if c.isspace():
            i += 1
        elif c == "#":
            break
        elif c == '"':
            text, i = read_quoted(line, i + 1, where)
            words.append(("string", text))
        elif c == "'":
            end = line.find("'", i + 1)
            if end < 0:
                raise SourceError(f"{where}: unclosed type code")
            words.append(("type", line[i + 1:end]))
            i = end + 1
        else:
            j = i
            while j < len(line) and not line[j].isspace():
                j += 1
            words.append(("word", line[i:j]))
            i = j
    return words


def read_quoted(line, i, where):
    out = bytearray()
    escapes = {"n": b"\n", "r": b"\r", "t": b"\t", '"': b'"', "\\": b"\\"}
    while i < len(line):
        c = line[i]
        if c == '"':
            return bytes(out), i + 1
        if c == "\\":
            nxt = line[i + 1:i + 2]
            if nxt in escapes:
                out += escapes[nxt]
                i += 2
            elif nxt == "x":
                try:
                    out.append(int(line[i + 2:i + 4], 16))
                except ValueError:
                    raise SourceError(f"{where}: bad \\x escape")
                i += 4
            else:
                raise SourceError(f"{where}: unknown escape \\{nxt}")
        else:
            try:
                out += c.encode("mac_roman")
            except UnicodeEncodeError:
                raise SourceError(f"{where}: {c!r} has no Mac Roman form")
            i += 1
    raise SourceError(f"{where}: unclosed string")


def body_strings(lines):
    items = []
    for where, words in lines:
        if len(words) != 1 or words[0][0] != "string":
            raise SourceError(f"{where}: expected one quoted string")
        if len(words[0][1]) > 255:
            raise SourceError(f"{where}: string longer than 255 bytes")
        items.append(words[0][1])
    if len(items) > 0xFFFF:
        raise SourceError("too many strings")
    return struct.pack(">H", len(items)) + b"".join(bytes([len(s)]) + s for s in items)


def body_palette(lines):
    entries = []
    for where, words in lines:
        try:
            rgb = [int(w, 16) for kind, w in words]
        except ValueError:
            raise SourceError(f"{where}: expected three hex components")
        if len(rgb) != 3 or any(not 0 <= v <= 0xFFFF for v in rgb):
            raise SourceError(f"{where}: expected three 16-bit hex components")
        entries.append(struct.pack(">HHH10x", *rgb))
    return struct.pack(">H14x", len(entries)) + b"".join(entries)


def body_cursor(lines):
    rows = []
    hotspot = None
    for where, words in lines:
        if words[0] == ("word", "hotspot"):
            try:
                hotspot = (int(words[1][1]), int(words[2][1]))
            except (IndexError, ValueError):
                raise SourceError(f"{where}: expected hotspot V H")
            continue
        row = words[0][1]
        if len(words) != 1 or len(row) != 16 or set(row) - set("X."):
            raise SourceError(f"{where}: a cursor row is 16 characters of 'X' and '.'")
        rows.append(int(row.replace("X", "1").replace(".", "0"), 2))
    if len(rows) != 32 or hotspot is None:
        raise SourceError("a cursor has 16 data rows, 16 mask rows and a hotspot")
    return struct.pack(">32H2h", *rows, *hotspot)


def body_icon(lines):
    rows = []
    for where, words in lines:
        row = words[0][1]
        if len(words) != 1 or len(row) != 32 or set(row) - set("X."):
            raise SourceError(f"{where}: an icon row is 32 characters of 'X' and '.'")
        rows.append(int(row.replace("X", "1").replace(".", "0"), 2))
    if len(rows) != 32:
        raise SourceError("an icon has 32 rows")
    return struct.pack(">32I", *rows)


def body_hex(lines):
    text = "".join(w for _, words in lines for _, w in words)
    try:
        return bytes.fromhex(text)
    except ValueError:
        raise SourceError("bad hexadecimal bytes")


STYLE_BITS = {"B": 1, "I": 2, "U": 4, "O": 8, "S": 16}


def byte_word(word, where, what):
    """A byte given as one character, a decimal number or 0xHH."""
    if len(word) == 1 and not word.isdigit():
        return word.encode("mac_roman")[0]
    try:
        value = int(word, 0)
    except ValueError:
        raise SourceError(f"{where}: bad {what} {word!r}")
    if not 0 <= value <= 255:
        raise SourceError(f"{where}: {what} {word!r} is not a byte")
    return value


def menu_item(words, where):
    if len(words) < 2 or words[1][0] != "string":
        raise SourceError(f'{where}: item "TEXT" [options]')
    text = words[1][1]
    if not 0 < len(text) <= 255:
        raise SourceError(f"{where}: an item text has 1 to 255 bytes")
    icon = key = mark = style = 0
    enabled = True
    options = [w for _, w in words[2:]]
    i = 0
    while i < len(options):
        option = options[i]
        if option == "disabled":
            enabled = False
            i += 1
            continue
        if i + 1 >= len(options):
            raise SourceError(f"{where}: {option!r} needs a value")
        value = options[i + 1]
        if option == "key":
            key = byte_word(value, where, "key")
        elif option == "icon":
            icon = byte_word(value, where, "icon")
        elif option == "mark":
            mark = 18 if value == "check" else byte_word(value, where, "mark")
        elif option == "style":
            if set(value) - set(STYLE_BITS):
                raise SourceError(f"{where}: style letters are B I U O S")
            style = sum(STYLE_BITS[c] for c in set(value))
        else:
            raise SourceError(f"{where}: unknown item option {option!r}")
        i += 2
    return bytes([len(text)]) + text + bytes([icon, key, mark, style]), enabled


def body_menu(lines):
    title = None
    flags = 0xFFFFFFFF
    items = bytearray()
    count = 0
    for where, words in lines:
        head = words[0]
        if head == ("word", "title"):
            if title is not None or len(words) not in (2, 3) or words[1][0] != "string":
                raise SourceError(f'{where}: one line title "TEXT" [disabled]')
            title = words[1][1]
            if len(title) > 255:
                raise SourceError(f"{where}: a title has at most 255 bytes")
            if len(words) == 3:
                if words[2] != ("word", "disabled"):
                    raise SourceError(f"{where}: expected disabled after the title")
                flags &= ~1
        elif head == ("word", "item"):
            record, enabled = menu_item(words, where)
            count += 1
            if not enabled:
                if count > 31:
                    raise SourceError(f"{where}: only items 1 to 31 can start disabled")
                flags &= ~(1 << count)
            items += record
        else:
            raise SourceError(f"{where}: expected title or item")
    if title is None:
        raise SourceError("a menu needs a title line")
    return struct.pack(">hhhIIB", 0, 0, 0, 0, flags, len(title)) + title + bytes(items) + b"\0"


def body_menubar(lines):
    ids = []
    for where, words in lines:
        for _, word in words:
            try:
                ids.append(int(word))
            except ValueError:
                raise SourceError(f"{where}: expected menu ids")
            if not -32768 <= ids[-1] <= 32767:
                raise SourceError(f"{where}: menu id out of range")
    return struct.pack(">H", len(ids)) + b"".join(struct.pack(">h", i) for i in ids)


BODIES = {"strings": body_strings, "palette": body_palette, "cursor": body_cursor, "icon": body_icon,
          "hex": body_hex, "menu": body_menu, "menubar": body_menubar}


def parse(path):
    outputs = []
    resources = []  # (type bytes, id, name bytes or None, data)
    current = None
    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path}:{number}"
        words = split_words(raw, where)
        if not words:
            continue
        if current is not None:
            if words == [("word", "end")]:
                kind, header, body = current
                resources.append(header + (BODIES[kind](body),))
                current = None
            else:
                current[2].append((where, words))
            continue
        head = words[0]
        if head == ("word", "output"):
            outputs += [w for _, w in words[1:]]
        elif head == ("word", "resource"):
            if len(words) < 4 or words[1][0] != "type":
                raise SourceError(f"{where}: resource 'TYPE' ID [\"name\"] KIND")
            code = words[1][1].encode("mac_roman")
            if len(code) != 4:
                raise SourceError(f"{where}: a type code has four characters")
            try:
                rid = int(words[2][1])
            except ValueError:
                raise SourceError(f"{where}: bad resource id")
            if not -32768 <= rid <= 32767:
                raise SourceError(f"{where}: resource id out of range")
            name = words[3][1] if words[3][0] == "string" else None
            kind = words[-1][1]
            if kind not in BODIES or len(words) != (5 if name is not None else 4):
                raise SourceError(f"{where}: unknown kind {kind!r}")
            if name is not None and len(name) > 255:
                raise SourceError(f"{where}: name longer than 255 bytes")
            if any(r[0] == code and r[1] == rid for r in resources):
                raise SourceError(f"{where}: duplicate resource {words[1][1]} {rid}")
            current = (kind, (code, rid, name), [])
        else:
            raise SourceError(f"{where}: expected output or resource")
    if current is not None:
        raise SourceError(f"{path}: missing end")
    if not outputs:
        raise SourceError(f"{path}: no output named")
    return outputs, resources


def build(resources):
    data = bytearray()
    offsets = []
    for _, _, _, body in resources:
        offsets.append(len(data))
        data += struct.pack(">I", len(body)) + body
    if len(data) >= 1 << 24:
        raise SourceError("data area too large for 24-bit offsets")
    types = []
    for code, _, _, _ in resources:
        if code not in types:
            types.append(code)
    ordered = [(i, r) for t in types for i, r in enumerate(resources) if r[0] == t]
    type_list = bytearray(struct.pack(">H", (len(types) - 1) & 0xFFFF))
    list_offset = 2 + 8 * len(types)
    for t in types:
        count = sum(1 for r in resources if r[0] == t)
        type_list += t + struct.pack(">HH", count - 1, list_offset)
        list_offset += 12 * count
    references = bytearray()
    names = bytearray()
    for i, (code, rid, name, _) in ordered:
        name_offset = 0xFFFF
        if name is not None:
            name_offset = len(names)
            names += bytes([len(name)]) + name
        references += struct.pack(">hHB", rid, name_offset, 0)
        references += offsets[i].to_bytes(3, "big") + b"\0\0\0\0"
    name_list_offset = 28 + len(type_list) + len(references)
    if name_list_offset > 0xFFFF or len(names) > 0xFFFF:
        raise SourceError("map too large for 16-bit offsets")
    resource_map = BANNER + struct.pack(">HH", 28, name_list_offset) + type_list + references + names
    map_offset = 256 + len(data)
    header = struct.pack(">IIII4s", 256, map_offset, len(data), len(resource_map), b"Vemo")
    return header.ljust(256, b"\0") + bytes(data) + resource_map


def main(argv):
    check = "--check" in argv
    argv = [a for a in argv if a != "--check"]
    outdir = Path(".")
    if "-o" in argv:
        i = argv.index("-o")
        outdir = Path(argv[i + 1])
        del argv[i:i + 2]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    stale = []
    try:
        for source in argv:
            outputs, resources = parse(source)
            image = build(resources)
            for name in outputs:
                target = outdir / name
                if check:
                    if not target.is_file() or target.read_bytes() != image:
                        stale.append(str(target))
                else:
                    target.write_bytes(image)
    except (SourceError, OSError) as error:
        print(f"rescomp: {error}", file=sys.stderr)
        return 1
    for target in stale:
        print(f"rescomp: {target} is not up to date", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
