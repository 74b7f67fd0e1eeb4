#!/usr/bin/env python3
"""Checks that each layer of src/ sees the layers below it and none above.

For a source file of each layer, its own compile command (from the build's
compile_commands.json) compiles a probe that includes one header: a header the layer may use
must compile, a header of a layer above must not be found.

Usage: scripts/check-layers.py <build directory>
"""
import json
import shlex
import subprocess
import sys
from pathlib import Path

# (a source file of the layer, headers it may include, headers it must not see)
LAYERS = [
    ("src/dsp/DSP.cpp",
     ["dsp/GainStaging.h"],
     ["processor/ParameterTable.h", "editor/PluginEditor.h", "update/UpdateCheck.h", "vst3/StateEnvelope.h"]),
    ("src/processor/StateReader.cpp",
     ["dsp/GainStaging.h", "processor/ParameterTable.h", "presets/FactoryPresets.h"],
     ["editor/PluginEditor.h", "update/UpdateCheck.h", "vst3/StateEnvelope.h", "lv2/StateText.h"]),
    ("src/update/UpdateCheck.cpp",
     ["update/MakerSite.h"],
     ["processor/PluginProcessor.h", "editor/PluginEditor.h", "vst3/StateEnvelope.h"]),
    ("src/editor/Backdrop.cpp",
     ["processor/PluginProcessor.h", "update/UpdateCheck.h", "editor/PluginEditor.h"],
     ["vst3/StateEnvelope.h", "lv2/StateText.h", "host/HostRules.h"]),
]


def probe_command(entry, header):
    """The entry's compile command turned into a syntax check of a file that includes `header`."""
    arguments = shlex.split(entry["command"])
    source = entry["file"]
    kept = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
            continue
        if argument in ("-o", "-c"):
            skip = True
            continue
        if argument == source:
            continue
        kept.append(argument)
    return kept + ["-fsyntax-only", "-x", "c++", "-"], f'#include "{header}"\n'


def compiles(entry, header):
    command, text = probe_command(entry, header)
    result = subprocess.run(command, input=text, text=True, cwd=entry["directory"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return result.returncode == 0, result.stderr


def main():
    build = Path(sys.argv[1])
    root = Path(__file__).resolve().parent.parent
    entries = {Path(e["file"]).resolve(): e for e in json.loads((build / "compile_commands.json").read_text())}
    failures = []
    for source, allowed, forbidden in LAYERS:
        entry = entries.get((root / source).resolve())
        if entry is None:
            failures.append(f"{source}: not among the build's compile commands")
            continue
        for header in allowed:
            ok, errors = compiles(entry, header)
            if not ok:
                failures.append(f"{source}: cannot include {header}, which its layer may use:\n{errors}")
        for header in forbidden:
            ok, _ = compiles(entry, header)
            if ok:
                failures.append(f"{source}: includes {header}, from a layer above its own")
    for failure in failures:
        print(failure)
    print("layers: " + ("FAILED" if failures else f"each of {len(LAYERS)} layers sees only the layers below it"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
