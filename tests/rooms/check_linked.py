#!/usr/bin/env python3
"""The program the rooms are tested in links nothing of the plug-in's shell.

It takes the framework from the plug-in's shared code, an archive that also holds the processor and
the panel; the linker pulls a member of it only when something calls into it. A room that called
the processor or the panel would bring them in quietly. This reads the program's defined symbols
(nm) and exits 1 when one of the shell's classes, or the plug-in's entry point, is among them, or
when the rooms' own instance is not (a program nm cannot read proves nothing).
"""
import re
import subprocess
import sys

SHELL = re.compile(r"^(KVProcessor|KVEditor|KVLookAndFeel|KVPresetBrowser|KVSequencerSection)::"
                   r"|^createPluginFilter\(")
ROOMS = re.compile(r"^KVInstanceProcessor::")


def main():
    if len(sys.argv) != 2:
        print("usage: check_linked.py PROGRAM", file=sys.stderr)
        return 2
    listing = subprocess.run(["nm", "-C", "--defined-only", sys.argv[1]],
                             capture_output=True, text=True)
    if listing.returncode != 0:
        print(f"nm could not read {sys.argv[1]}: {listing.stderr.strip()}")
        return 1
    names = [line.split(" ", 2)[2] for line in listing.stdout.splitlines() if line.count(" ") >= 2]
    if not any(ROOMS.search(name) for name in names):
        print(f"{sys.argv[1]} holds no KVInstanceProcessor: not the rooms' program, or stripped")
        return 1
    shell = sorted({name for name in names if SHELL.search(name)})
    for name in shell[:20]:
        print(f"the rooms' program links the shell: {name}")
    return 1 if shell else 0


if __name__ == "__main__":
    sys.exit(main())
