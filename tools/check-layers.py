#!/usr/bin/env python3
"""Checks the layers of the libraries: every quoted include of a folder names
the folder itself or one its row below allows, only platform/ includes the
outside libraries, and only platform/'s headers include the system's socket
and file headers (the folders above see our own types instead), and every
thread of the program starts through ProgramThread (platform/ProgramThread.h),
whose book the smoke run asks what is left running. Lists what each folder
uses; exits 1 on a breach.

Usage: tools/check-layers.py [root]
"""
import pathlib
import re
import sys

# What each folder may include besides itself, lowest first. The build makes
# the same rows true (each folder's CMakeLists.txt DEPENDS); this check names
# the file and line of a breach before the compiler does, and holds for the
# folders whose code has not arrived yet.
BELOW_SCREENS = ["gui", "data", "calls", "xmpp", "net", "foundation", "platform"]
ALLOWED = {
    "platform": [],
    "foundation": ["platform"],
    "net": ["foundation", "platform"],
    "xmpp": ["net", "foundation", "platform"],
    "gui": ["foundation", "platform"],
    "data": ["foundation", "net", "gui", "platform"],
    "calls": ["foundation", "net", "platform"],
    "screens": BELOW_SCREENS,
    "settings_ui": ["screens"] + BELOW_SCREENS,
    "app": ["settings_ui", "screens"] + BELOW_SCREENS,
}

# Headers of the outside libraries, which only platform/ may include.
OUTSIDE = re.compile(
    r"^(SDL|X11/|cairo|pango|gdk-pixbuf|glib|gio|openssl/|curl/|zlib\.h|speex/|mad\.h|expat)")

# System headers that stay inside platform/'s headers.
SYSTEM = re.compile(
    r"^(sys/socket\.h|sys/types\.h|sys/stat\.h|netinet/|arpa/|netdb\.h|unistd\.h|fcntl\.h|"
    r"poll\.h|dirent\.h)")

# Ways of starting a thread that pass by the book of the program's threads.
THREAD_START = re.compile(r"\bstd::(thread|jthread)\b(?!::)|\bstd::async\b|\bpthread_create\b")
THREAD_DOOR = {"platform/ProgramThread.h", "platform/ProgramThread.cpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    breaches = []
    for folder, allowed in ALLOWED.items():
        base = root / folder
        if not base.is_dir():
            continue
        used = {}
        for path in sorted(base.rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                code = line.split("//", 1)[0]
                if THREAD_START.search(code) and path.relative_to(root).as_posix() not in THREAD_DOOR:
                    breaches.append(f"{path.relative_to(root)}:{number}: a thread started "
                                    "outside ProgramThread (platform/ProgramThread.h)")
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = f"{path.relative_to(root)}:{number}"
                if kind == "<":
                    if folder != "platform" and OUTSIDE.match(name):
                        breaches.append(f"{where}: <{name}> is an outside library's header")
                    elif folder != "platform" and path.suffix == ".h" and SYSTEM.match(name):
                        breaches.append(f"{where}: <{name}> belongs behind platform/")
                    continue
                if "/" not in name:
                    continue  # a file beside this one
                target = name.split("/", 1)[0]
                used[target] = used.get(target, 0) + 1
                if target != folder and target not in allowed:
                    breaches.append(f'{where}: "{name}" is not allowed in {folder}/')
        listing = ", ".join(f"{name} {count}" for name, count in sorted(used.items()))
        print(f"{folder}/ includes: {listing or 'nothing'}")
    for breach in breaches:
        print(breach, file=sys.stderr)
    if breaches:
        print(f"{len(breaches)} breach(es) of the layers (tools/check-layers.py)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
