"""What sox reads in a sound file the program wrote: soxi's fields, sox
stat's figures and the raw 16-bit samples."""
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
