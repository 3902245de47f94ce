#!/usr/bin/env python3
"""Makes damaged media files from small clips made with the ffmpeg tool.

Each clip (a second of test picture and tone in a common container, or sound
alone) is damaged in several ways: cut short, cut at the front, bytes flipped
in its header or anywhere, a stretch of the header or of the middle zeroed.
The damage is drawn from a seeded generator, so a seed and a count always
give the same files. The files serve the damaged-file sweep
(damaged_sweep.py) and, fewer and smaller, the probe fuzzer's seeds.

    make_damaged_corpus.py FOLDER [--count N] [--seed S] [--max-size BYTES]

N is the number of damaged files per clip (default 30); clips larger than
BYTES (default: no limit) are left out, for the fuzzer's input size.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

PICTURE = ["-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1"]
TONE = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1"]
AV = PICTURE + TONE
V = ["-c:v"]
A = ["-c:a"]

# name: ffmpeg arguments after the inputs (the output name follows).
CLIPS = {
    "clip.mp4": AV + V + ["libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"] + A + ["aac", "-b:a", "24k"],
    "clip.mkv": AV + V + ["mpeg4", "-q:v", "8"] + A + ["libvorbis"],
    "clip.avi": AV + V + ["mpeg4", "-q:v", "8"] + A + ["libmp3lame", "-b:a", "24k"],
    "clip.flv": AV + V + ["flv1", "-q:v", "8"] + A + ["libmp3lame", "-b:a", "24k", "-ar", "11025"],
    "clip-h264.flv": AV + V + ["libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"] + A + ["aac", "-b:a", "24k"],
    "clip.ts": AV + V + ["mpeg2video", "-q:v", "8"] + A + ["mp2", "-b:a", "32k"],
    "clip.h264": PICTURE + V + ["libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "h264"],
    "clip.m4v": PICTURE + V + ["mpeg4", "-q:v", "8", "-f", "m4v"],
    "tone.mp3": TONE + A + ["libmp3lame", "-b:a", "24k"],
    "tone.wav": TONE + A + ["pcm_s16le"],
    "tone.ogg": TONE + A + ["libvorbis"],
}


def make_clip(folder, name, arguments):
    path = os.path.join(folder, name)
    subprocess.run(["ffmpeg", "-nostdin", "-y", "-v", "error"] + arguments + ["-shortest", path], check=True)
    with open(path, "rb") as f:
        return f.read()


def header_size(data):
    return max(16, min(len(data) // 4, 2048))


def truncated(data, rng):
    return data[: rng.randint(1, max(1, len(data) - 1))]


def front_cut(data, rng):
    return data[rng.randint(1, max(1, len(data) // 2)):]


def flip(data, rng, start, end, count):
    out = bytearray(data)
    for _ in range(count):
        i = rng.randrange(start, max(start + 1, end))
        if i < len(out):
            out[i] ^= 1 << rng.randrange(8) if rng.random() < 0.5 else rng.randrange(1, 256)
    return bytes(out)


def header_flips(data, rng):
    return flip(data, rng, 0, header_size(data), rng.randint(1, 8))


def anywhere_flips(data, rng):
    return flip(data, rng, 0, len(data), rng.randint(1, 32))


def zeroed(data, rng, start, end):
    out = bytearray(data)
    at = rng.randrange(start, max(start + 1, end))
    length = rng.randint(1, 256)
    out[at: at + length] = bytes(len(out[at: at + length]))
    return bytes(out)


def header_zeroed(data, rng):
    return zeroed(data, rng, 0, header_size(data))


def middle_zeroed(data, rng):
    return zeroed(data, rng, len(data) // 4, len(data))


def flipped_and_cut(data, rng):
    return truncated(header_flips(data, rng), rng)


DAMAGE = [truncated, front_cut, header_flips, anywhere_flips, header_zeroed, middle_zeroed, flipped_and_cut]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, default=30)
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--max-size", type=int, default=0)
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    made = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, arguments in CLIPS.items():
            data = make_clip(scratch, name, arguments)
            if args.max_size and len(data) > args.max_size:
                continue
            rng = random.Random(f"{args.seed}:{name}")
            stem, ext = os.path.splitext(name)
            for n in range(args.count):
                damage = DAMAGE[n % len(DAMAGE)]
                out = os.path.join(args.folder, f"{stem}-{n:03d}-{damage.__name__.replace('_', '-')}{ext}")
                with open(out, "wb") as f:
                    f.write(damage(data, rng))
                made += 1
    print(f"{made} damaged files in {args.folder}")


if __name__ == "__main__":
    sys.exit(main())
