#!/usr/bin/env python3
"""Balances the loudness of the factory sound library and writes the volumes to levels.json.

    tools/presets/balance.py [--build build] [--report] [--only NAME ...]

Every sound of the recipes is made (pulskar_make_presets), rendered as one hit (pulskar_render
--one-shot: note 60, full velocity) and measured: its largest momentary loudness (EBU R128, 400 ms
windows every 100 ms, with Debian's libebur128) and its sample peak. Its volume then moves so that
the loudness meets its category's target (TARGETS below). A sound whose peak would pass -1.5 dBFS
stays below it. The drive stages sit after the volume in part, so this runs a
few rounds. --report only prints the measures. --only moves the volumes of the named sounds and
keeps every other volume as it stands, so that re-making a few sounds leaves the rest bit for bit.

Build the tools first:  cmake --build build --target pulskar_make_presets pulskar_render
"""

import argparse
import ctypes
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

import make_presets

# Loudness of each category, in LUFS (momentary, maximum): within 3 LU of every first sound of the
# category, whose volumes never change.
TARGETS = {"Kick": -8.0, "Snare": -18.0, "Clap": -16.5, "Hat": -22.9, "Tom": -10.0, "Cymbal": -15.0,
           "Percussion": -17.0, "Bass": -11.5, "FX": -11.0, "Sequence": -15.1}
PEAK_CEILING_DB = -1.5


def read_wav(path):
    """Interleaved frames of a 32-bit float or 16/24-bit integer WAV: (rate, channels, samples)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    if bits == 32:
        values = struct.unpack("<%df" % (len(samples) // 4), samples)
    else:
        raise ValueError("only 32-bit float WAV files are read here")
    return rate, channels, values


class Meter:
    """Maximum momentary loudness through libebur128."""

    MODE_M = 1

    def __init__(self):
        self.lib = ctypes.CDLL("libebur128.so.1")
        self.lib.ebur128_init.restype = ctypes.c_void_p
        self.lib.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.ebur128_add_frames_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_size_t]
        self.lib.ebur128_loudness_momentary.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
        self.lib.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]

    def max_momentary(self, rate, channels, values):
        state = ctypes.c_void_p(self.lib.ebur128_init(channels, rate, self.MODE_M))
        hop = rate // 10
        frames = len(values) // channels
        # Silence after the hit lets the last windows see all of it.
        padded = list(values) + [0.0] * (channels * rate // 2)
        frames = len(padded) // channels
        loudest = -math.inf
        for start in range(0, frames, hop):
            chunk = padded[start * channels:min(frames, start + hop) * channels]
            buffer = (ctypes.c_float * len(chunk))(*chunk)
            self.lib.ebur128_add_frames_float(state, buffer, len(chunk) // channels)
            out = ctypes.c_double()
            if self.lib.ebur128_loudness_momentary(state, ctypes.byref(out)) == 0:
                loudest = max(loudest, out.value)
        self.lib.ebur128_destroy(ctypes.byref(state))
        return loudest


def measure(render, home, file, meter):
    out = os.path.join(home, "one-shot.wav")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"))
    subprocess.check_call([render, "--preset", file, "--one-shot", "--out", out, "--quiet"], env=env,
                          stdout=subprocess.DEVNULL)
    rate, channels, values = read_wav(out)
    peak = max(abs(v) for v in values) if values else 0.0
    return meter.max_momentary(rate, channels, values), 20.0 * math.log10(max(peak, 1e-12))


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--report", action="store_true")
    parser.add_argument("--only", nargs="+", metavar="NAME", help="move only these sounds' volumes")
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "presets", "pulskar_make_presets")
    render = os.path.join(args.build, "tools", "render", "pulskar_render")
    meter = Meter()

    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, "presets")
        os.mkdir(folder)
        for round_number in range(1 if args.report else args.rounds):
            data = make_presets.tables()
            tables = os.path.join(home, "tables.json")
            with open(tables, "w") as f:
                json.dump(data, f)
            subprocess.check_call([tool, tables, folder], stdout=subprocess.DEVNULL)

            first = set(make_presets.EXISTING_FILING)
            measured = {}
            chosen = [p for p in data["presets"] if not args.only or p["name"] in args.only]
            for p in chosen:
                measured[p["name"]] = measure(render, home, os.path.join(folder, p["name"] + ".pk16"), meter)

            targets = TARGETS

            levels = make_presets.read_levels()
            volumes = {p["name"]: next(v["value"] for v in p["values"] if v["id"] == "volume")
                       for p in data["presets"] if p["name"] not in first}
            worst = 0.0
            for p in chosen:
                name, category = p["name"], p["category"]
                loudness, peak = measured[name]
                off = loudness - targets[category]
                print("%-20s %-10s %7.2f LUFS (%+5.2f)  peak %6.2f dBFS" % (name, category, loudness, off, peak))
                if name in first or (args.only and name not in args.only):
                    continue
                worst = max(worst, abs(off))
                gain_db = min(-off, PEAK_CEILING_DB - peak)
                levels[name] = round(min(1.0, max(0.02, volumes[name] * 10.0 ** (gain_db / 20.0))), 2)
            print("round %d: targets %s; furthest %.2f LU" % (round_number + 1,
                  ", ".join("%s %.1f" % kv for kv in targets.items()), worst))
            if args.report:
                break
            with open(make_presets.LEVELS_FILE, "w") as f:
                json.dump(dict(sorted(levels.items())), f, indent=1)
                f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
