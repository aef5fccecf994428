#!/usr/bin/env python3
"""Every source file name that a comment or a README under src/ names exists.

A comment that sends the reader to `ledger/booking_writes.h` is only worth its words while the
file is there. A name with a folder (`sign_in/login.h`, `routes/bank_routes.cc`) is a file
under src/ or the repository whose path ends so; a bare name (`booking_writes.h`) a file of that
name under src/. The headers of outside libraries
that src/ includes in angle brackets (`<sqlite3.h>`, `hpdf.h`) count as there. Prints each name
that is nowhere and fails when there is one.

Usage: check_named_files.py REPOSITORY
"""
import pathlib
import re
import sys

NAME = re.compile(r"(?<![\w./*<>-])((?:[A-Za-z0-9_]+/)*[A-Za-z0-9_]+\.(?:h|cc|md))(?![\w/])")
SOURCE_SUFFIXES = {".h", ".cc"}


def comment_text(path):
    """The comments of a C++ file (the text after `//`), or the whole of a README."""
    text = path.read_text(encoding="utf-8", errors="replace")
    if path.suffix == ".md":
        return text
    return "\n".join(line.split("//", 1)[1] for line in text.splitlines() if "//" in line
                     and not line.lstrip().startswith("#include"))


def named_files(path):
    return sorted(set(NAME.findall(comment_text(path))))


def exists(name, repo, files, outside_headers):
    if name in outside_headers or (repo / name).is_file():
        return True
    if "/" not in name:
        return name in files["bare"]
    return any(path == name or path.endswith("/" + name) for path in files["paths"])


def check(repo):
    src = repo / "src"
    everything = [p for top in ("src", "tests", "bench") for p in (repo / top).rglob("*") if p.is_file()]
    files = {"bare": {p.name for p in everything if src in p.parents}, "paths": [p.relative_to(repo).as_posix() for p in everything]}
    outside_headers = set()
    for path in src.rglob("*"):
        if path.is_file() and path.suffix in SOURCE_SUFFIXES:
            text = path.read_text(encoding="utf-8", errors="replace")
            outside_headers.update(re.findall(r"<([\w/.]+\.h)>", text))
    missing = []
    for path in sorted(src.rglob("*")):
        if not path.is_file() or (path.suffix not in SOURCE_SUFFIXES and path.name != "README.md"):
            continue
        for name in named_files(path):
            if not exists(name, repo, files, outside_headers):
                missing.append(f"{path.relative_to(repo)}: names {name}, which does not exist")
    return missing


def main():
    missing = check(pathlib.Path(sys.argv[1]).resolve())
    for line in missing:
        print(line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
