#!/usr/bin/env python3
"""The rooms of the instrument include only the rooms below them.

    engine   plugin/dsp, plugin/modulation, plugin/sequencer, plugin/engine and the parameter
             tables at the top of plugin/ (everything there but the processor)
    state    the engine and plugin/state
    sound    the engine, the state and plugin/sound
    editor   the engine, the state, the sound and plugin/editor
    the processor (plugin/PluginProcessor.*) may include every room; no room includes it.

Prints each include that crosses a room the wrong way and exits 1 if there is one.
"""
import os
import re
import sys

ENGINE = {"dsp", "modulation", "sequencer", "engine", "parameters"}
ALLOWED = {
    "engine": ENGINE,
    "state": ENGINE | {"state"},
    "sound": ENGINE | {"state", "sound"},
    "editor": ENGINE | {"state", "sound", "editor"},
    "processor": ENGINE | {"state", "sound", "editor", "processor"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def room_of(plugin_dir, path):
    relative = os.path.relpath(path, plugin_dir)
    if os.sep not in relative:
        return "processor" if relative.startswith("PluginProcessor.") else "parameters"
    folder = relative.split(os.sep)[0]
    return "engine" if folder in ENGINE else folder


def check(plugin_dir):
    faults = []
    for folder, _, names in os.walk(plugin_dir):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            room = room_of(plugin_dir, path)
            owner = "engine" if room in ENGINE else room
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = os.path.normpath(os.path.join(folder, match.group(1)))
                    if not os.path.exists(target):
                        target = os.path.normpath(os.path.join(plugin_dir, match.group(1)))
                    if not os.path.exists(target):
                        continue  # a generated or framework header
                    target_room = room_of(plugin_dir, target)
                    if target_room not in ALLOWED[owner]:
                        faults.append(f"{os.path.relpath(path, plugin_dir)}:{number}: the {owner} includes "
                                      f"{os.path.relpath(target, plugin_dir)} ({target_room})")
    return faults


if __name__ == "__main__":
    plugin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../plugin"))
    faults = check(plugin_dir)
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
