#!/usr/bin/env python3
"""Checks the engine's layers: folders, includes and the doors upward.

The layer order is the ```layers block of engine/README.md: one folder of
engine/ per line, bottom first. Every engine source lies in one of those
folders and takes its layer. Fails when:
- the block names something that is not a folder of engine/, or a folder
  of engine/ that holds sources is missing from it;
- an engine source includes an engine header of a higher layer;
- a file other than the OS layer (engine/core/os*) includes a platform/
  header, or any engine file includes a host header;
- a function pointer that other files may set (an extern declaration, or a
  definition with external linkage) is declared anywhere but the upcall
  list (engine/core/upcalls.*) and the hook table (engine/core/hooks.*):
  that is how a lower layer reaches a higher one, and every such door is
  kept in the one list.

Outside engine/ and platform/ the engine may include only the header-only
folders named in SHARED, which themselves include nothing but their own
headers, the C++ standard library and the compiler's intrinsics: so that
whatever the engine takes from them cannot bring the host, or a program,
in with it.

The Parquet writer (parquet/) stands apart from every program, so that any
of them can use it: its files include only its own headers, the C++
standard library and the compressors' headers (zstd.h, snappy-c.h).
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
# The homes of the pointers through which a lower layer's work is handed up.
POINTER_HOMES = {"core/upcalls.h", "core/upcalls.cpp", "core/hooks.h", "core/hooks.cpp"}
# A function pointer declarator at namespace scope (the line starts in the
# first column): `T (*NAME)(...)`.
POINTER = re.compile(r'^(?!static\b|using\b|typedef\b)[A-Za-z_][^;(]*\(\s*\*\s*([A-Za-z_]\w*)\s*\)\s*\(')
# A name for a function pointer type: `using NAME = T (*)(...)`.
POINTER_TYPE = re.compile(r'^\s*using\s+([A-Za-z_]\w*)\s*=\s*[^;]*\(\s*\*\s*\)\s*\(')


def read_order():
    text = (ENGINE / "README.md").read_text()
    block = re.search(r"^```layers\n(.*?)^```", text, re.S | re.M)
    if block is None:
        sys.exit("engine/README.md has no ```layers block")
    folders, faults = {}, []
    for rank, line in enumerate(l for l in block.group(1).splitlines() if l.strip()):
        words = line.split()
        if len(words) != 1 or "/" in words[0] or "." in words[0]:
            faults.append(f"engine/README.md: layer line '{line.strip()}' is not one folder of engine/")
            continue
        if not (ENGINE / words[0]).is_dir():
            faults.append(f"engine/README.md: '{words[0]}' is not a folder of engine/")
        folders[words[0]] = rank
    return folders, faults


def pointer_types(sources):
    names = set()
    for source in sources:
        for line in source.read_text().splitlines():
            match = POINTER_TYPE.match(line)
            if match:
                names.add(match.group(1))
    return names


def pointer_declared(line, aliases):
    """The name of a function pointer variable the line declares so that
    other files can reach it, or None."""
    match = POINTER.match(line)
    if match:
        return match.group(1)
    if aliases:
        alias = re.match(r'^(?:extern\s+)?(?:inline\s+)?(' + "|".join(sorted(aliases)) + r')\s+([A-Za-z_]\w*)\s*[;=]', line)
        if alias:
            return alias.group(2)
    return None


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


# What parquet/ may include besides its own headers and the standard library.
PARQUET_LIBRARIES = ("zstd.h", "snappy-c.h")


def check_parquet(faults):
    for source in sorted((ROOT / "parquet").glob("*.[ch]*")):
        if source.suffix not in (".h", ".cpp"):
            continue
        rel = source.relative_to(ROOT)
        for number, line in enumerate(source.read_text().splitlines(), 1):
            quoted = QUOTED.match(line)
            if quoted is not None and quoted.group(1) != "parquet":
                faults.append(f"{rel}:{number}: parquet/ includes no {quoted.group(1)}/ header")
            angled = ANGLED.match(line)
            if angled is not None and "." in angled.group(1) and angled.group(1) not in PARQUET_LIBRARIES:
                faults.append(f"{rel}:{number}: parquet/ includes only the C++ standard library, "
                              f"zstd.h and snappy-c.h")


def main():
    folders, faults = read_order()
    check_shared(faults)
    check_parquet(faults)
    sources = [s for s in sorted(ENGINE.rglob("*")) if s.suffix in (".h", ".cpp")]
    aliases = pointer_types(sources)
    for source in sources:
        rel = source.relative_to(ENGINE).as_posix()
        parts = pathlib.PurePosixPath(rel).parts
        own = folders.get(parts[0]) if len(parts) == 2 else None
        if own is None:
            faults.append(f"engine/{rel}: not in a folder that engine/README.md lists as a layer")
            continue
        for number, line in enumerate(source.read_text().splitlines(), 1):
            if PLATFORM.match(line) and not rel.startswith("core/os"):
                faults.append(f"engine/{rel}:{number}: only the OS layer may include platform/")
            if HOST.match(line):
                faults.append(f"engine/{rel}:{number}: host headers belong to platform/")
            quoted = QUOTED.match(line)
            if quoted is not None and quoted.group(1) not in ("engine", "platform", *SHARED):
                faults.append(f"engine/{rel}:{number}: the engine includes no {quoted.group(1)}/ header")
            if rel not in POINTER_HOMES:
                name = pointer_declared(line, aliases)
                if name is not None:
                    faults.append(f"engine/{rel}:{number}: function pointer {name} belongs in "
                                  f"engine/core/upcalls.h (or make it a plain call)")
            match = INCLUDE.match(line)
            if match is None:
                continue
            target_parts = pathlib.PurePosixPath(match.group(1)).parts
            target = folders.get(target_parts[0]) if len(target_parts) == 2 else None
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
