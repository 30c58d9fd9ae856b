#!/usr/bin/python3
"""Checks the include rule of the source tree.

    check_includes.py ROOT FILE...

FILE names are relative to ROOT. Rooms, lowest first: platform (with the generated assets),
core, audio, images, stage, saver, the front ends saver/win32 and saver/x11. A file may include
headers of its own room and of lower rooms only. A backend folder of platform/ is seen only by
itself and by the front end of the same system; platform/native/ also by the two native hosts,
platform/truecolor/ by every backend. Win32 headers belong to platform/win32 and
saver/win32, Xlib and SDL headers to platform/x11 and saver/x11. tests, tools, bench and fuzz
may include anything. Prints one line per offending include; exit status 1 when there is one.
"""

import os
import re
import sys

# (folder, rank), the most specific folder first.
ROOMS = [
    ("platform/win32/", 0),
    ("platform/x11/", 0),
    ("platform/headless/", 0),
    ("platform/native/", 0),
    ("platform/truecolor/", 0),
    ("platform/", 0),
    ("assets/", 0),
    ("core/", 1),
    ("audio/", 2),
    ("images/", 3),
    ("stage/", 4),
    ("saver/win32/", 6),
    ("saver/x11/", 6),
    ("saver/", 5),
]
FREE = ("tests/", "tools/", "bench/", "fuzz/")

# Each backend folder and the folders that may include it besides itself.
BACKENDS = {
    "platform/win32/": {"saver/win32/"},
    "platform/x11/": {"saver/x11/"},
    "platform/headless/": set(),
    "platform/native/": {"platform/headless/", "platform/x11/"},
    "platform/truecolor/": {"platform/native/", "platform/win32/", "platform/headless/",
                            "platform/x11/"},
}

# Which system headers a folder may see: Win32 headers, Xlib and SDL headers.
SYSTEM_HEADERS = [
    (
        "a Win32 header",
        {"platform/win32/", "saver/win32/"},
        re.compile(
            r"^(windows|windowsx|winbase|windef|winnt|winuser|wingdi|winreg|winerror|winnls|"
            r"winver|winsock2?|ws2tcpip|mmsystem|mmreg|msacm|vfw|commctrl|commdlg|shellapi|"
            r"shlobj|shlwapi|objbase|ole2|oleauto|objidl|imm|dsound|digitalv|uxtheme|"
            r"richedit|prsht|setupapi|dbghelp|psapi|tlhelp32|wtsapi32|lmcons|npapi|"
            r"winnetwk|mshtml|exdisp)\.h$",
            re.IGNORECASE,
        ),
    ),
    (
        "an Xlib or SDL header",
        {"platform/x11/", "saver/x11/"},
        re.compile(r"^(X11/|SDL2?/|SDL[_.])"),
    ),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def room_of(path):
    for folder, rank in ROOMS:
        if path.startswith(folder):
            return folder, rank
    return None, None


def resolve(root, including, name):
    """The repository path a quoted include names: beside the including file, else from root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    return os.path.normpath(name)


def problems_of(root, path):
    if path.startswith(FREE):
        return
    folder, rank = room_of(path)
    if folder is None:
        return
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{path}:{number}: #include {quote}{name}{'>' if quote == '<' else quote}"
            if quote == "<":
                for kind, allowed, pattern in SYSTEM_HEADERS:
                    if pattern.match(name) and folder not in allowed:
                        yield f"{where}: {kind} outside {' and '.join(sorted(allowed))}"
                continue
            target = resolve(root, path, name)
            target_folder, target_rank = room_of(target)
            if target_folder is None:
                if target.startswith(FREE):
                    yield f"{where}: {folder} includes {target.split('/')[0]}/"
                continue
            if target_rank > rank:
                yield f"{where}: {folder} is below {target_folder}"
            elif (
                target_folder in BACKENDS
                and target_folder != folder
                and folder not in BACKENDS[target_folder]
            ):
                yield f"{where}: {target_folder} is seen only by itself" + "".join(
                    f" and {other}" for other in sorted(BACKENDS[target_folder])
                )
            elif target_rank == rank and target_folder != folder and rank == 6:
                yield f"{where}: {folder} and {target_folder} are separate front ends"


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, paths = argv[1], argv[2:]
    found = 0
    for path in paths:
        for problem in problems_of(root, path):
            print(problem)
            found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
