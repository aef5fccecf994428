#!/usr/bin/env python3
"""Checks the rooms' READMEs against the includes: every "May call" and "Called by" list, the floor
chart of src/README.md, and that the includes make no circle. Prints each fault on a line of its
own, naming the README and the room missing or extra; exits 1 when there is one.

Usage: check_room_readmes.py <the src folder>

What counts:
- A room is a folder directly under src/; every file in it, at any depth, is the room's. The
  programs are rooms like the others: server/ with the mendavor program's main.cc, api_reference/
  with the generator's main.cc, so what a main.cc includes counts for its room. tests/, bench/,
  fuzz/ and ocr/ lie outside src/ and are no rooms; a README may name them in its notes.
- A room calls another when one of its files has `#include "<other>/..."`.
- Every src/<room>/README.md has a "May call:" and a "Called by:", once each. A folder deeper down
  (a part of a room, such as src/api/routes/auth/) may have them too; they are then checked for
  that folder: "May call" are the rooms its files include outside it (its own room when it
  includes the rest of the room), "Called by" the rooms whose files outside it include it.
- A list runs from its label to the first ';' or '.' outside parentheses and backticks (or to the
  other label, or the paragraph's end). Its entries, separated by commas and "and", are rooms in
  backticks: `bank/`, `src/bank` or `src/bank/`. A deeper path names the room it lies in, so a
  part (`api/routes/`) or a file (`api/routes/bank_routes.cc`) stands for `api/`. Text in
  parentheses after an entry is a note and never counts, whatever it names; so is what follows
  the list's ';' or '.' (the programs, tests, benchmarks and libraries that call or are called).
  "no room ..." is the empty list, and "every room except `a/` and `b/`" every room but those and
  the room itself. Any other word in a list is a fault, so that prose cannot hide a room.
- The floor chart is the first code block of src/README.md: rows "N  room/ (note)  room/ ...",
  an indented row continuing the floor above it. Every room stands on one floor, includes only
  rooms on lower floors, and stands one floor above the highest room it includes (floor 1 when it
  includes none).
"""
import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx", ".inc", ".ipp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
LABELS = ("May call:", "Called by:")


class Tree:
    """The rooms of a src folder and every cross-folder include, as (file, included path) pairs
    relative to src (`bank/matcher.cc`, `storage/pool.h`)."""

    def __init__(self, src):
        self.src = src
        self.rooms = sorted(p.name for p in src.iterdir() if p.is_dir())
        self.includes = []
        for path in sorted(src.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            file = path.relative_to(src).as_posix()
            if "/" not in file:
                continue  # beside the rooms (the precompiled header's unit), in none of them
            text = path.read_text(encoding="utf-8", errors="replace")
            for included in INCLUDE.findall(text):
                if included.split("/")[0] in self.rooms and "/" in included:
                    self.includes.append((file, included))

    def calls(self, folder, outward):
        """{room: first file} for the rooms the files under `folder` include outside it (outward),
        or else for the rooms whose files outside it include it."""
        found, inside = {}, folder + "/"
        for file, included in self.includes:
            source, target = (file, included) if outward else (included, file)
            if source.startswith(inside) and not target.startswith(inside):
                found.setdefault(room_of(target), file)
        return found


def room_of(path):
    return path.split("/")[0]


def paragraph_after(text, label):
    """The text from after `label` to the next label or the end of its paragraph, or None."""
    start = text.find(label)
    if start < 0:
        return None
    start += len(label)
    end = len(text)
    blank = re.search(r"\n\s*\n", text[start:])
    if blank:
        end = start + blank.start()
    for other in LABELS:
        at = text.find(other, start)
        if 0 <= at < end:
            end = at
    return text[start:end]


def list_tokens(text):
    """The words and backticked names of a list before its first ';' or '.', parenthesised notes
    left out. Each token is ("code", name) or ("word", word)."""
    tokens, depth, index = [], 0, 0
    while index < len(text):
        char = text[index]
        if char == "`":
            close = text.find("`", index + 1)
            close = len(text) if close < 0 else close
            if depth == 0:
                tokens.append(("code", text[index + 1 : close]))
            index = close + 1
            continue
        if char == "(":
            depth += 1
        elif char == ")":
            depth = max(0, depth - 1)
        elif depth == 0:
            if char == ";" or (char == "." and (index + 1 == len(text) or text[index + 1].isspace())):
                break
            if char.isalnum():
                word = re.match(r"[\w'-]+", text[index:]).group(0)
                tokens.append(("word", word))
                index += len(word)
                continue
        index += 1
    return tokens


def read_list(text, rooms, own_room):
    """The set of rooms a list names, and its faults (texts without the README's name)."""
    tokens = list_tokens(text)
    opening = [value.lower() if kind == "word" else None for kind, value in tokens[:3]]
    if opening[:2] == ["no", "room"]:
        named = [value for kind, value in tokens if kind == "code"]
        return set(), [f"names `{name}` after \"no room\"" for name in named]
    every = opening == ["every", "room", "except"]
    if every:
        tokens = tokens[3:]
    named, faults, prose = set(), [], []
    for kind, value in tokens:
        if kind == "word":
            if value != "and":
                prose.append(value)
            continue
        path = value.removeprefix("src/")
        if room_of(path) in rooms and (path == room_of(path) or "/" in path):
            named.add(room_of(path))
        else:
            faults.append(f"names `{value}`, which is not a room")
    if prose:
        shown = " ".join(prose[:6]) + (" ..." if len(prose) > 6 else "")
        faults.append(f"reads '{shown}' where only rooms in backticks belong (notes go in parentheses or after ';')")
    if every:
        named = set(rooms) - named - {own_room}
    return named, faults


def check_readme(tree, readme, folder, required):
    faults = []
    where = f"src/{readme.relative_to(tree.src).as_posix()}"
    text = readme.read_text(encoding="utf-8")
    own_room = room_of(folder)
    actual = {"May call:": tree.calls(folder, outward=True), "Called by:": tree.calls(folder, outward=False)}
    for label in LABELS:
        if text.count(label) > 1:
            faults.append(f'{where}: "{label}" stands more than once')
        body = paragraph_after(text, label)
        if body is None:
            if required:
                faults.append(f'{where}: no "{label}" line')
            continue
        named, list_faults = read_list(body, tree.rooms, own_room)
        faults += [f"{where}: {label} {fault}" for fault in list_faults]
        includes = actual[label]
        for room in sorted(named - includes.keys()):
            if label == "May call:":
                faults.append(f"{where}: May call names `{room}/`, but no file of {folder}/ includes it")
            else:
                outside = f" outside {folder}/" if room == own_room else ""
                faults.append(f"{where}: Called by names `{room}/`, but no file of {room}/{outside} includes {folder}/")
        for room in sorted(includes.keys() - named):
            file = includes[room]
            if label == "May call:":
                faults.append(f"{where}: May call misses `{room}/`, which {file} includes")
            else:
                faults.append(f"{where}: Called by misses `{room}/`: {file} includes {folder}/")
    return faults


def read_floors(tree):
    """{room: floor} from the chart in src/README.md, and its faults."""
    where = "src/README.md"
    readme = tree.src / "README.md"
    text = readme.read_text(encoding="utf-8") if readme.exists() else ""
    block = re.search(r"^```[^\n]*\n(.*?)^```", text, re.MULTILINE | re.DOTALL)
    if not block:
        return {}, [f"{where}: no floor chart (a code block of floors)"]
    floors, faults, floor = {}, [], None
    for line in block.group(1).splitlines():
        row = re.match(r"^\s*(\d+)\s+(.*)$", line)
        if row:
            floor, line = int(row.group(1)), row.group(2)
        if floor is None:
            continue
        for name in re.findall(r"([\w-]+)/", re.sub(r"\([^)]*\)", "", line)):
            if name not in tree.rooms:
                faults.append(f"{where}: the floor chart names `{name}/`, which is not a room")
            elif name in floors:
                faults.append(f"{where}: the floor chart puts `{name}/` on floors {floors[name]} and {floor}")
            else:
                floors[name] = floor
    for room in tree.rooms:
        if room not in floors:
            faults.append(f"{where}: the floor chart misses `{room}/`")
    return floors, faults


def room_graph(tree):
    graph = {room: {} for room in tree.rooms}
    for file, included in tree.includes:
        caller, called = room_of(file), room_of(included)
        if caller != called:
            graph[caller].setdefault(called, file)
    return graph


def check_floors(tree, graph):
    floors, faults = read_floors(tree)
    for room in tree.rooms:
        if room not in floors:
            continue
        below = [floors[called] for called in graph[room] if called in floors]
        for called, file in sorted(graph[room].items()):
            if called in floors and floors[called] >= floors[room]:
                faults.append(
                    f"src/README.md: `{room}/` (floor {floors[room]}) includes `{called}/` "
                    f"(floor {floors[called]}), not below it ({file})"
                )
        if len(below) == len(graph[room]) and floors[room] > max(below, default=0) + 1:
            faults.append(
                f"src/README.md: `{room}/` stands on floor {floors[room]}, but the highest room it "
                f"includes stands on floor {max(below, default=0)}"
            )
    return faults


def find_circles(graph):
    """One fault per circle found by a depth-first walk, as `a/ -> b/ -> a/`."""
    faults, state, path = [], {}, []

    def walk(room):
        state[room] = "open"
        path.append(room)
        for called in sorted(graph[room]):
            if state.get(called) == "open":
                circle = path[path.index(called) :] + [called]
                faults.append("the includes make a circle: " + " -> ".join(f"{r}/" for r in circle))
            elif called not in state:
                walk(called)
        path.pop()
        state[room] = "done"

    for room in sorted(graph):
        if room not in state:
            walk(room)
    return faults


def check(src):
    tree = Tree(Path(src))
    faults = []
    for room in tree.rooms:
        readme = tree.src / room / "README.md"
        if not readme.exists():
            faults.append(f"src/{room}/: no README.md")
            continue
        faults += check_readme(tree, readme, room, required=True)
    for readme in sorted(tree.src.glob("*/*/**/README.md")):
        folder = readme.parent.relative_to(tree.src).as_posix()
        faults += check_readme(tree, readme, folder, required=False)
    graph = room_graph(tree)
    faults += find_circles(graph)
    faults += check_floors(tree, graph)
    return faults


def main():
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} <the src folder>", file=sys.stderr)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
