#!/usr/bin/env python3
"""Fails when an engine source includes an engine header of a higher layer.

The layer order is the ```layers block of engine/README.md: one layer per
line, bottom first; a word is a folder of engine/ or a file group
folder/name.* (every file folder/name.<ext>). A file's layer is that of its
group when one is named, else that of its folder. Also fails when a file
other than the OS layer (engine/core/os*) includes a platform/ header, or
when any engine file includes a host header.

Outside engine/ and platform/ the engine may include only the header-only
folders named in SHARED, which themselves include nothing but their own
headers, the C++ standard library and the compiler's intrinsics: so that
whatever the engine takes from them cannot bring the host, or a program,
in with it.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENGINE = ROOT / "engine"
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([^"]+)"')
PLATFORM = re.compile(r'^\s*#\s*include\s+"platform/')
HOST = re.compile(r'^\s*#\s*include\s+<(unistd\.h|fcntl\.h|dirent\.h|errno\.h|cerrno|sys/[^>]+)>')
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
# Header-only folders at the top of the tree that the engine may include.
SHARED = ("bytes",)
# A standard library header has no extension; the intrinsics' headers are these.
INTRINSICS = re.compile(r"^([a-z0-9]+intrin\.h|arm_neon\.h)$")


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


def check_shared(faults):
    """The SHARED folders: header-only, and nothing included but their own
    headers, the C++ standard library and intrinsics."""
    for folder in SHARED:
        for source in sorted((ROOT / folder).rglob("*")):
            if not source.is_file():
                continue
            rel = source.relative_to(ROOT).as_posix()
            if source.suffix != ".h":
                faults.append(f"{rel}: {folder}/ holds headers only")
                continue
            for number, line in enumerate(source.read_text().splitlines(), 1):
                quoted = QUOTED.match(line)
                if quoted is not None and quoted.group(1) != folder:
                    faults.append(f"{rel}:{number}: {folder}/ includes only its own headers")
                angled = ANGLED.match(line)
                if angled is not None and "." in angled.group(1) and not INTRINSICS.match(angled.group(1)):
                    faults.append(f"{rel}:{number}: {folder}/ includes only the C++ standard library "
                                  f"and intrinsics")


def main():
    folders, groups = read_order()
    faults = []
    check_shared(faults)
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
            quoted = QUOTED.match(line)
            if quoted is not None and quoted.group(1) not in ("engine", "platform", *SHARED):
                faults.append(f"engine/{rel}:{number}: the engine includes no {quoted.group(1)}/ header")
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
