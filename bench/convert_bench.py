#!/usr/bin/env python3
"""Wall time and peak memory of `convoy-cli convert` against the ffmpeg tool.

Each case runs the same conversion both ways with the same codec settings,
alternating which goes first, and reports the median wall-time ratio
(convoy / ffmpeg), the median processor time (user + system) and the peak
resident memory of each (/usr/bin/time). On a machine that other work
keeps busy the processor times tell more than the wall times: there each
thread gets its share, so a side with more threads finishes sooner.

Cases:
  mp3-single   MP3 profile on a 60 s WAV, one core: --jobs 1 (one codec
               thread) against ffmpeg -threads 1, both pinned to CPU 0
  mp3          the same with the defaults of both
  mp4-single   "MP4 Video (H.264 + AAC)" on a 30 s 1280x720 source, one core
  mp4          the same with the defaults of both
  avi-single   "AVI Video (MPEG-4 + MP3)" on the 30 s source, one core
  avi          the same with the defaults of both
  av1          "WebM Video (AV1 + Opus)" on the 30 s source with the defaults
               of both
  batch        4 WAV files (MP3) and 4 videos (AVI): two convoy-cli runs with
               their default jobs against ffmpeg converting the 8 files one
               after another with its defaults
  window       the same 8 files in one run of the conversion window (its
               bench driver on the offscreen platform) with its default
               schedule, against the same ffmpeg runs

The load column gives the machine's 1-minute load average before and after
each case: on a shared machine it tells how far the wall times can be taken.

usage: convert_bench.py [--build DIR] [--runs N] [--cases a,b,...] [--keep DIR]
"""

import json
import os
import shutil
import statistics
import subprocess
import sys

from benchlib import FFMPEG, HERE, arguments, make_media, measured, private_home, program, work_folder

# The settings the profiles give the engine (data/Profiles and the engine's
# built-in "libx264-default" preset), spelled for the ffmpeg tool.
X264_DEFAULT = ("-coder 1 -deblock 0:0 -cmp +chroma -partitions i8x8,i4x4,p8x8,b8x8 -me_method hex "
                "-subq 7 -me_range 16 -g 250 -keyint_min 25 -sc_threshold 40 -i_qfactor 0.71 "
                "-b_strategy 1 -qcomp 0.6 -qmin 10 -qmax 51 -qdiff 4 -bf 3 -refs 3 -direct-pred 1 "
                "-trellis 1 -mixed-refs 1 -weightb 1 -8x8dct 1 -fast-pskip 1").split()

PROFILES = {
    "mp3": "MP3 Audio (.mp3)",
    "mp4": "MP4 Video (H.264 + AAC) (.mp4)",
    "avi": "AVI Video (MPEG-4 + MP3) (.avi)",
    "av1": "WebM Video (AV1 + Opus) (.webm)",
}


def make_sources(folder):
    wav = make_media(os.path.join(folder, "song.wav"),
                     ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=60", "-ac", "2",
                      "-c:a", "pcm_s16le"])
    video = make_media(os.path.join(folder, "clip.mp4"),
                       ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=30",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=30", "-ac", "2",
                        "-c:v", "libx264", "-preset", "veryfast", "-b:v", "3000k", "-pix_fmt", "yuv420p",
                        "-c:a", "aac", "-b:a", "128k", "-shortest"])
    return wav, video


def video_bitrate(path):
    out = subprocess.run(["ffprobe", "-v", "quiet", "-print_format", "json", "-show_streams", path],
                         check=True, capture_output=True, text=True).stdout
    for stream in json.loads(out)["streams"]:
        if stream["codec_type"] == "video":
            return stream.get("bit_rate", "0")
    return "0"


def ffmpeg_args(kind, source, target, vbitrate):
    """The ffmpeg tool's spelling of what the profile makes of `source`."""
    if kind == "mp3":
        return ["-i", source, "-vn", "-f", "mp3", "-c:a", "libmp3lame", "-b:a", "192k", "-ar", "44100",
                "-ac", "2", target]
    if kind == "mp4":
        return ["-i", source, "-f", "mp4", "-c:v", "libx264", "-b:v", vbitrate] + X264_DEFAULT + \
               ["-c:a", "aac", "-b:a", "128k", target]
    if kind == "avi":
        return ["-i", source, "-f", "avi", "-c:v", "mpeg4", "-b:v", "1500k", "-vtag", "divx",
                "-c:a", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-ac", "2", target]
    if kind == "av1":
        return ["-i", source, "-f", "webm", "-c:v", "libsvtav1", "-b:v", vbitrate,
                "-c:a", "libopus", "-b:a", "128k", "-ar", "48000", target]
    raise ValueError(kind)


def timed(commands, pin):
    """Runs the commands one after another; wall seconds of the whole,
    processor seconds (user + system) of the whole and the largest peak
    resident set (KiB)."""
    runs = [measured((["taskset", "-c", "0"] if pin else []) + cmd) for cmd in commands]
    return sum(run.wall for run in runs), sum(run.cpu for run in runs), max(run.peak for run in runs)


def batch_sources(sources, out):
    """Four copies of each source under their own names, so that outputs
    do not collide: the WAV files and the videos."""
    names = []
    for i in range(4):
        for src in sources:
            copy = os.path.join(out, "src", "%d%s" % (i, os.path.splitext(src)[1]))
            os.makedirs(os.path.dirname(copy), exist_ok=True)
            if not os.path.exists(copy):
                shutil.copy(src, copy)
            names.append(copy)
    return [n for n in names if n.endswith(".wav")], [n for n in names if n.endswith(".mp4")]


def batch_ffmpeg(ff, wavs, videos, out, vbitrate):
    """The ffmpeg tool converting the batch one file after another."""
    commands = []
    for kind, files in (("mp3", wavs), ("avi", videos)):
        for src in files:
            target = os.path.join(out, "ffmpeg", os.path.basename(src) + "." + kind)
            commands.append(ff + ffmpeg_args(kind, src, target, vbitrate))
    return commands


def case_commands(name, cli, window, sources, out, vbitrate):
    wav, video = sources
    single = name.endswith("-single")
    kind = name.split("-")[0]
    convoy, ffmpeg = [], []
    ff = FFMPEG + (["-threads", "1"] if single else [])
    if kind in ("batch", "window"):
        wavs, videos = batch_sources(sources, out)
        if kind == "batch":
            convoy = [[cli, "convert", "--profile", PROFILES["mp3"], "--output", out + "/convoy", "--overwrite"]
                      + wavs,
                      [cli, "convert", "--profile", PROFILES["avi"], "--output", out + "/convoy", "--overwrite"]
                      + videos]
        else:
            profiles = os.path.join(HERE, "..", "data", "Profiles")
            convoy = [[window, out + "/convoy"] + [os.path.join(profiles, "MP3.xml") + "=" + w for w in wavs]
                      + [os.path.join(profiles, "AVI-DivX.xml") + "=" + v for v in videos]]
        return convoy, batch_ffmpeg(ff, wavs, videos, out, vbitrate), False
    source = wav if kind == "mp3" else video
    jobs = ["--jobs", "1"] if single else []
    convoy = [[cli, "convert", "--profile", PROFILES[kind], "--output", out + "/convoy", "--overwrite"] + jobs +
              [source]]
    ffmpeg = [ff + ffmpeg_args(kind, source, os.path.join(out, "ffmpeg", "out." + kind), vbitrate)]
    return convoy, ffmpeg, single


def main():
    parser = arguments(__doc__)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cases", default="mp3-single,mp3,mp4-single,mp4,avi-single,avi,av1,batch,window")
    parser.add_argument("--keep", help="folder for sources and outputs (kept)")
    args = parser.parse_args()
    cli = program(args.build, "bin/convoy-cli")
    window = program(args.build, "tests-bin/convoy_convertingform_bench") if "window" in args.cases else None
    work = work_folder(args.keep, "convoy-bench-")
    private_home(work)
    sources = make_sources(work)
    vbitrate = video_bitrate(sources[1])
    print("cores: %d   runs per side: %d   sources: %s" % (len(os.sched_getaffinity(0)), args.runs, work))
    print("%-11s %10s %10s %7s %12s %12s %12s %12s %11s" % ("case", "convoy s", "ffmpeg s", "ratio", "convoy cpu s",
                                                           "ffmpeg cpu s", "convoy KiB", "ffmpeg KiB", "load"))
    for name in args.cases.split(","):
        out = os.path.join(work, name)
        for side in ("convoy", "ffmpeg"):
            os.makedirs(os.path.join(out, side), exist_ok=True)
        convoy, ffmpeg, pin = case_commands(name, cli, window, sources, out, vbitrate)
        load_before = os.getloadavg()[0]
        times = {"convoy": [], "ffmpeg": []}
        cpus = {"convoy": [], "ffmpeg": []}
        peaks = {"convoy": 0, "ffmpeg": 0}
        for i in range(args.runs):
            order = [("convoy", convoy), ("ffmpeg", ffmpeg)]
            if i % 2:
                order.reverse()
            for side, commands in order:
                wall, cpu, peak = timed(commands, pin)
                times[side].append(wall)
                cpus[side].append(cpu)
                peaks[side] = max(peaks[side], peak)
        c, f = statistics.median(times["convoy"]), statistics.median(times["ffmpeg"])
        print("%-11s %10.2f %10.2f %7.2f %12.2f %12.2f %12d %12d %5.1f/%5.1f" % (
            name, c, f, c / f, statistics.median(cpus["convoy"]), statistics.median(cpus["ffmpeg"]),
            peaks["convoy"], peaks["ffmpeg"], load_before, os.getloadavg()[0]))
        sys.stdout.flush()
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
