#!/usr/bin/env python3
"""Damaged inputs through the sanitizer build: corpus PDFs, MusicXML and MXL
files, native score files and SoundFonts are changed by seeded mutations
(bytes flipped, the file cut short, a chunk of it repeated) and handed to
`korvalin -c` or `korvalin-engine` as a user would, each run limited to
`--timeout` seconds of processor time (a busy machine or `nice` slows a run
down without making it a time-out; a run that waits without computing is
stopped after 100 times that on the clock). The kinds are interleaved, so
that a run stopped early (Ctrl-C or kill -TERM) still samples each kind
and prints the summary of what it ran. The summary comes last: per kind the runs, the clean
exits, the refusals with a message, and what must never happen: crashes,
sanitizer reports, time-outs and non-zero exits without a message. The
inputs of those are kept in `--keep` to be replayed.

    mutation_run.py --korvalin build-asan/korvalin --engine build-asan/korvalin-engine
                    [--pdfs 1000] [--musicxml 500] [--native 300] [--soundfonts 300]
                    [--corpus /work/shared/corpus] [--seed 1] [-j 2] [--timeout 60]

The build: cmake -S . -B build-asan -DKORVALIN_SANITIZE=ON -DKORVALIN_TESTS=OFF
then cmake --build build-asan --target korvalin korvalin-engine korvalin_data
(without its data every PDF stops at the missing filter, which the first
check below refuses).
Exit status 1 when anything that must never happen happened.
"""
import argparse
import concurrent.futures
import glob
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SANITIZER_WORDS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:")


def flip_bytes(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 16)):
        at = rng.randrange(len(data))
        data[at] ^= 1 << rng.randrange(8)
    return bytes(data)


def cut_short(data, rng):
    return data[: rng.randrange(len(data))]


def repeat_chunk(data, rng):
    start = rng.randrange(len(data))
    chunk = data[start: start + rng.randint(1, max(1, min(len(data) - start, 4096)))]
    at = rng.randrange(len(data) + 1)
    return data[:at] + chunk * rng.randint(1, 8) + data[at:]


MUTATIONS = {"flip": flip_bytes, "cut": cut_short, "repeat": repeat_chunk}


def mutate(data, rng):
    """The mutated bytes and the names of the mutations applied."""
    names = [rng.choice(sorted(MUTATIONS)) for _ in range(rng.randint(1, 2))]
    for name in names:
        if data:
            data = MUTATIONS[name](data, rng)
    return data, "+".join(names)


def sources(options, scratch):
    """The files each kind mutates, by kind."""
    fixtures = os.path.join(ROOT, "tests", "fixtures")
    corpus = options.corpus
    pdfs = sorted(glob.glob(os.path.join(fixtures, "pdf", "*.pdf")))
    if corpus and os.path.isdir(corpus):
        pdfs += sorted(glob.glob(os.path.join(corpus, "pdf", "**", "*.pdf"), recursive=True))
    scores = sorted(glob.glob(os.path.join(fixtures, "musicxml", "*.xml")) +
                    glob.glob(os.path.join(fixtures, "musicxml", "*.mxl")))
    # Native files are made from a few scores by the engine itself.
    natives = []
    for score in scores[:6]:
        native = os.path.join(scratch, "native-" + os.path.splitext(os.path.basename(score))[0] + ".tlv")
        done = run([options.engine, "save", score, native, "--plain"], options.timeout, os.environ)
        if done[0] == 0 and os.path.exists(native):
            natives.append(native)
    soundfonts = sorted(glob.glob(os.path.join(fixtures, "soundfont", "*.sf2")))
    return {"pdf": pdfs, "musicxml": scores, "native": natives, "soundfont": soundfonts}


WALL_FACTOR = 100


def run(command, timeout, env, cwd=None):
    """(exit code or None on a time-out, standard output and error text).
    The limit is processor time; the clock's limit only catches a run that
    waits forever."""
    def limit_processor_time():
        seconds = max(1, int(timeout))
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 5))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    try:
        done = subprocess.run(command, capture_output=True, timeout=timeout * WALL_FACTOR, env=env, cwd=cwd,
                              preexec_fn=limit_processor_time)
    except subprocess.TimeoutExpired:
        return None, ""
    if done.returncode in (-signal.SIGXCPU, -signal.SIGKILL):
        return None, ""
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def command_for(kind, path, folder, options):
    if kind == "pdf":
        return [options.korvalin, "-c", "-format", "XML", path]
    if kind == "soundfont":
        return [options.engine, "bank-from-sf2", path, os.path.join(folder, "out.rsr")]
    return [options.engine, "save", path, os.path.join(folder, "out.mid")]


def one_case(case, options):
    """Runs one mutated file; returns (kind, outcome, what, kept file or "")."""
    kind, index, source = case
    rng = random.Random(f"{options.seed}-{kind}-{index}")
    with open(source, "rb") as f:
        data, how = mutate(f.read(), rng)
    folder = tempfile.mkdtemp(prefix=f"mutation-{kind}-{index}-", dir=options.scratch)
    try:
        path = os.path.join(folder, f"case{os.path.splitext(source)[1]}")
        with open(path, "wb") as f:
            f.write(data)
        home = os.path.join(folder, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   ASAN_OPTIONS="detect_leaks=1:abort_on_error=0", UBSAN_OPTIONS="print_stacktrace=1")
        started = time.monotonic()
        code, text = run(command_for(kind, path, folder, options), options.timeout, env, cwd=folder)
        took = time.monotonic() - started
        if code is None:
            outcome = "time-out"
        elif any(word in text for word in SANITIZER_WORDS):
            outcome = "sanitizer report"
        elif code < 0:
            outcome = "crash"
        elif code == 0:
            outcome = "exit 0"
        elif not text.strip():
            outcome = "non-zero exit without a message"
        else:
            outcome = "refused with a message"
        what = f"{kind} {index}: {os.path.basename(source)} {how}, {outcome} in {took:.1f} s"
        kept = ""
        if outcome not in ("exit 0", "refused with a message"):
            os.makedirs(options.keep, exist_ok=True)
            kept = os.path.join(options.keep, f"{kind}-{index}{os.path.splitext(source)[1]}")
            shutil.copyfile(path, kept)
            with open(kept + ".txt", "w", encoding="utf-8") as f:
                f.write(f"{what}\n{' '.join(command_for(kind, kept, '.', options))}\n\n{text[-20000:]}")
        return kind, outcome, what, kept
    finally:
        shutil.rmtree(folder, ignore_errors=True)


BAD = ("crash", "sanitizer report", "time-out", "non-zero exit without a message")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korvalin", required=True)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--corpus", default="/work/shared/corpus")
    parser.add_argument("--pdfs", type=int, default=1000)
    parser.add_argument("--musicxml", type=int, default=500)
    parser.add_argument("--native", type=int, default=300)
    parser.add_argument("--soundfonts", type=int, default=300)
    parser.add_argument("--seed", default="1")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("-j", "--jobs", type=int, default=2)
    parser.add_argument("--keep", default="mutation-findings")
    options = parser.parse_args()
    # Started in the background, the run still stops cleanly when told to.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    options.korvalin = os.path.abspath(options.korvalin)
    options.engine = os.path.abspath(options.engine)
    options.keep = os.path.abspath(options.keep)
    for program in (options.korvalin, options.engine):
        if not os.access(program, os.X_OK):
            print(f"{program} is not a program", file=sys.stderr)
            return 2
    options.scratch = tempfile.mkdtemp(prefix="mutation-run-")
    try:
        available = sources(options, options.scratch)
        if options.pdfs > 0 and available["pdf"]:
            # Undamaged, a PDF converts: else every run would stop at the
            # same missing data and the sample would test nothing.
            folder = tempfile.mkdtemp(dir=options.scratch)
            shutil.copyfile(available["pdf"][0], os.path.join(folder, "plain.pdf"))
            env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, ".config"))
            code, text = run(command_for("pdf", os.path.join(folder, "plain.pdf"), folder, options),
                             options.timeout * 5, env, cwd=folder)
            if code != 0:
                print(f"{available['pdf'][0]} undamaged does not convert (exit {code}):\n{text[-2000:]}",
                      file=sys.stderr)
                return 2
        wanted = {"pdf": options.pdfs, "musicxml": options.musicxml, "native": options.native,
                  "soundfont": options.soundfonts}
        cases = []
        for kind, count in wanted.items():
            files = available[kind]
            if count > 0 and not files:
                print(f"{kind}: no file to mutate", file=sys.stderr)
                continue
            cases += [(i / count, kind, i, files[i % len(files)]) for i in range(count)]
        cases = [case[1:] for case in sorted(cases)]
        results = []
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs))
        try:
            for result in pool.map(lambda c: one_case(c, options), cases):
                results.append(result)
                if result[1] in BAD:
                    print(result[2], "->", result[3], flush=True)
        except KeyboardInterrupt:
            print(f"\nstopped after {len(results)} of {len(cases)} runs", flush=True)
        finally:
            pool.shutdown(wait=True, cancel_futures=True)
    finally:
        shutil.rmtree(options.scratch, ignore_errors=True)
    print(f"\nsummary (seed {options.seed}, {options.timeout:.0f} s of processor time each)")
    outcomes = ("exit 0", "refused with a message") + BAD
    print(f"{'kind':10} {'runs':>5} " + " ".join(f"{o:>{max(len(o), 5)}}" for o in outcomes))
    for kind in ("pdf", "musicxml", "native", "soundfont"):
        mine = [r for r in results if r[0] == kind]
        print(f"{kind:10} {len(mine):5} " +
              " ".join(f"{sum(r[1] == o for r in mine):>{max(len(o), 5)}}" for o in outcomes))
    bad = sum(r[1] in BAD for r in results)
    print(f"total {len(results)} runs, {bad} that must never happen" + (f" (kept in {options.keep})" if bad else ""))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
