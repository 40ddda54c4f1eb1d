#!/usr/bin/env python3
"""The rooms of the instrument include only the rooms below them.

    parameters  plugin/parameters (and any file standing loose at the top of plugin/ but the
             processor): the parameter table and what is made from it, below every other room
    engine   the parameters, plugin/dsp, plugin/modulation, plugin/sequencer, plugin/engine
    state    the engine and plugin/state
    sound    the engine, the state and plugin/sound
    editor   the engine, the state, the sound and plugin/editor
    the processor (plugin/PluginProcessor.*) may include every room; no room includes it.

Both forms of include are read: "..." (beside the including file, then plugin/) and <...> (plugin/
is on the include path, so <PluginProcessor.h> reaches the processor as surely as the quoted form).
Prints each include that crosses a room the wrong way and exits 1 if there is one, or if it found no
source file at all (a wrong folder proves nothing).
"""
import os
import re
import sys

ENGINE = {"dsp", "modulation", "sequencer", "engine", "parameters"}
ALLOWED = {
    "parameters": {"parameters"},
    "engine": ENGINE,
    "state": ENGINE | {"state"},
    "sound": ENGINE | {"state", "sound"},
    "editor": ENGINE | {"state", "sound", "editor"},
    "processor": ENGINE | {"state", "sound", "editor", "processor"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def room_of(plugin_dir, path):
    relative = os.path.relpath(path, plugin_dir)
    if os.sep not in relative:
        return "processor" if relative.startswith("PluginProcessor.") else "parameters"
    folder = relative.split(os.sep)[0]
    return "engine" if folder in ENGINE - {"parameters"} else folder


def resolve(plugin_dir, folder, quoted, angled):
    """The file of plugin/ an include names, or None (a generated, framework or system header)."""
    # A quoted name is looked for beside the including file first; both forms then on the include
    # path, where plugin/ is the instrument's only folder.
    candidates = [os.path.join(folder, quoted)] if quoted else []
    candidates.append(os.path.join(plugin_dir, quoted or angled))
    for candidate in candidates:
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None


def check(plugin_dir):
    """The faults found and the number of source files read."""
    faults = []
    read = 0
    for folder, _, names in os.walk(plugin_dir):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            read += 1
            path = os.path.join(folder, name)
            room = room_of(plugin_dir, path)
            owner = room
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(plugin_dir, folder, match.group(1), match.group(2))
                    if target is None:
                        continue
                    target_room = room_of(plugin_dir, target)
                    if target_room not in ALLOWED[owner]:
                        faults.append(f"{os.path.relpath(path, plugin_dir)}:{number}: the {owner} includes "
                                      f"{os.path.relpath(target, plugin_dir)} ({target_room})")
    return faults, read


if __name__ == "__main__":
    plugin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../plugin"))
    faults, read = check(plugin_dir)
    for fault in faults:
        print(fault)
    if read == 0:
        print(f"no source file found below {plugin_dir}")
        sys.exit(1)
    print(f"{read} source files read, {len(faults)} includes against the rooms")
    sys.exit(1 if faults else 0)
