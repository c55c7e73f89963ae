#!/usr/bin/env python3
"""Fails when an engine source includes an engine header of a higher layer.

The layer order is the ```layers block of engine/README.md: one layer per
line, bottom first; a word is a folder of engine/ or a file group
folder/name.* (every file folder/name.<ext>). A file's layer is that of its
group when one is named, else that of its folder. Also fails when a file
other than the OS layer (engine/core/os*) includes a platform/ header, or
when any engine file includes a host header.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENGINE = ROOT / "engine"
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([^"]+)"')
PLATFORM = re.compile(r'^\s*#\s*include\s+"platform/')
HOST = re.compile(r'^\s*#\s*include\s+<(unistd\.h|fcntl\.h|dirent\.h|errno\.h|cerrno|sys/[^>]+)>')


def read_order():
    text = (ENGINE / "README.md").read_text()
    block = re.search(r"^```layers\n(.*?)^```", text, re.S | re.M)
    if block is None:
        sys.exit("engine/README.md has no ```layers block")
    folders, groups = {}, {}
    for rank, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
        for word in line.split():
            if word.endswith(".*"):
                groups[word[:-2]] = rank
            elif "/" not in word:
                folders[word] = rank
            else:
                sys.exit(f"engine/README.md: '{word}' is neither a folder nor folder/name.*")
    return folders, groups


def layer_of(rel, folders, groups):
    """rel is a path under engine/, such as catalogue/names.h."""
    path = pathlib.PurePosixPath(rel)
    stem = str(path.with_suffix(""))
    if stem in groups:
        return groups[stem]
    return folders.get(path.parts[0]) if len(path.parts) > 1 else None


def main():
    folders, groups = read_order()
    faults = []
    for source in sorted(ENGINE.rglob("*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        rel = source.relative_to(ENGINE).as_posix()
        own = layer_of(rel, folders, groups)
        if own is None:
            faults.append(f"engine/{rel}: its folder has no layer in engine/README.md")
            continue
        for number, line in enumerate(source.read_text().splitlines(), 1):
            if PLATFORM.match(line) and not rel.startswith("core/os"):
                faults.append(f"engine/{rel}:{number}: only the OS layer may include platform/")
            if HOST.match(line):
                faults.append(f"engine/{rel}:{number}: host headers belong to platform/")
            match = INCLUDE.match(line)
            if match is None:
                continue
            target = layer_of(match.group(1), folders, groups)
            if target is None:
                faults.append(f"engine/{rel}:{number}: engine/{match.group(1)} has no layer")
            elif target > own:
                faults.append(f"engine/{rel}:{number}: includes engine/{match.group(1)}, "
                              f"a layer above its own")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
