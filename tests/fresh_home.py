"""Runs a program as a user's first start meets it: HOME is a fresh folder
(also the working folder) and no XDG_CONFIG_HOME points elsewhere, so the
program makes its preferences and data folders from nothing."""
import os
import subprocess


def run(program, arguments, home):
    environment = dict(os.environ, HOME=home)
    environment.pop("XDG_CONFIG_HOME", None)
    return subprocess.run([program] + arguments, capture_output=True, text=True, errors="replace",
                          env=environment, cwd=home)
