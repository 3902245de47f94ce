"""What the benches share: their command line's build folder, the program
under test, a work folder, sources made with the ffmpeg tool, and running a
child while taking its wall time, processor time and peak memory.

The figures of a child come from /usr/bin/time: a child started straight
from Python would count the Python process's own peak memory as its own.
"""

import argparse
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

HERE = os.path.dirname(os.path.abspath(__file__))

# The ffmpeg tool, quiet, overwriting its output, never reading the terminal.
FFMPEG = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error"]

# A 30 s 1280x720 25 fps H.264 + AAC clip (48 kHz stereo), for the ffmpeg tool.
CLIP_720P_30S = ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=30",
                 "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-ac", "2",
                 "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac"]


def arguments(doc):
    """A parser with the bench's description and --build (the build folder)."""
    parser = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    return parser


def program(build, relative):
    """The absolute path of `relative` in the build folder; stops the bench
    when there is no such program."""
    path = os.path.abspath(os.path.join(build, relative))
    if not os.access(path, os.X_OK):
        sys.exit("no %s at %s" % (os.path.basename(path), path))
    return path


def work_folder(given, prefix):
    """The given folder (made when missing, kept) or a fresh temporary one,
    removed when the bench ends."""
    if given:
        os.makedirs(given, exist_ok=True)
        return given
    work = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, work, ignore_errors=True)
    return work


def private_home(work):
    """Points the programs run from here at a home in `work`, so that the
    user's settings are not touched."""
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    os.environ["HOME"] = work


def make_media(target, ffmpeg_arguments, reuse=False):
    """Makes `target` with the ffmpeg tool (inputs and output options given);
    with `reuse` a file already there is kept."""
    if not (reuse and os.path.exists(target)):
        subprocess.run(FFMPEG + ffmpeg_arguments + [target], check=True)
    return target


@dataclass
class Measured:
    wall: float    # seconds
    cpu: float     # processor seconds, user + system
    peak: int      # peak resident set, KiB
    output: str    # standard output, when asked for
    errors: str    # standard error


def describe(command):
    """The command for a message; a batch of many files cut short."""
    return " ".join(command if len(command) <= 80 else command[:40] + ["..."])


def measured(command, env=None, output=False, check=True):
    """Runs one command to its end under /usr/bin/time. Stops the bench when
    it fails, unless `check` is false; collects standard output only when
    `output` is true."""
    fd, figures = tempfile.mkstemp(prefix="convoy-bench-time-")
    os.close(fd)
    try:
        start = time.monotonic()
        result = subprocess.run(["/usr/bin/time", "-o", figures, "-f", "%U %S %M"] + command, env=env,
                                stdout=subprocess.PIPE if output else subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.monotonic() - start
        with open(figures, encoding="utf-8") as source:
            # A failed child's line comes after the note on how it ended.
            lines = source.read().splitlines()
    finally:
        os.remove(figures)
    out = result.stdout.decode(errors="replace") if output else ""
    errors = result.stderr.decode(errors="replace")
    if check and result.returncode != 0:
        sys.exit("failed: %s\n%s" % (describe(command), (out + errors)[-2000:]))
    try:
        user, system, peak = lines[-1].split()
        return Measured(wall, float(user) + float(system), int(peak), out, errors)
    except (IndexError, ValueError):  # the child never ran
        return Measured(wall, 0.0, 0, out, errors)
