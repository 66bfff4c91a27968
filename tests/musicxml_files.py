"""The MusicXML files a corpus test runs over."""
import os


def musicxml_files(arguments):
    """The files named, or with "--corpus FOLDER" every .xml and .mxl file of
    FOLDER in name order; None, with a line saying so, when FOLDER is not
    there (the test then skips)."""
    if not arguments or arguments[0] != "--corpus":
        return list(arguments)
    folder = arguments[1] if len(arguments) > 1 else ""
    if not os.path.isdir(folder):
        print(f"skipped: no corpus at {folder!r}")
        return None
    return sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith((".xml", ".mxl")))
