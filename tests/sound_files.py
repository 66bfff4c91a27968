"""What outside tools read in a sound file the program wrote: soxi's
fields, sox stat's figures, the raw 16-bit samples, and the samples ffmpeg
decodes from a compressed file; and what a sound test needs to run."""
import importlib
import os
import shutil
import subprocess


def soxi(path, option):
    return subprocess.run(["soxi", option, path], capture_output=True, text=True, check=True).stdout.strip()


def stat(path):
    """sox stat's figures by name, on the whole file."""
    result = subprocess.run(["sox", path, "-n", "stat"], capture_output=True, text=True, check=True)
    figures = {}
    for line in result.stderr.splitlines():
        name, _, value = line.partition(":")
        try:
            figures[name.strip()] = float(value)
        except ValueError:
            pass
    return figures


def raw_samples(path, *options):
    """Signed 16-bit little-endian samples, converted by sox with the given
    output options (channels, rate) when there are any."""
    return subprocess.run(["sox", path, "-t", "raw", "-e", "signed", "-b", "16", "-L", *options, "-"],
                          capture_output=True, check=True).stdout


def decoded_samples(path):
    """The whole file decoded by ffmpeg as 44100-Hz stereo, one row a frame,
    as a numpy array of float64."""
    import numpy
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"],
                         capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype="<i2").reshape(-1, 2).astype(numpy.float64)


def missing_requirement(engine, tools=(), modules=()):
    """Why a sound test cannot run here: an outside tool, a Python module,
    or the general-MIDI bank the build makes beside the engine; None when
    nothing is missing."""
    for tool in tools:
        if not shutil.which(tool):
            return "%s is missing" % tool
    for module in modules:
        try:
            importlib.import_module(module)
        except ImportError:
            return "python3 module %s is missing" % module
    if not os.path.exists(os.path.join(os.path.dirname(engine), "ZAZevud", "GMKGHBASE.RSR")):
        return "the general-MIDI bank was not made"
    return None
