#!/usr/bin/env python3
"""The README check on small source trees: a true tree passes, and each kind of drift is named."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_room_readmes  # noqa: E402

CHART = "```\n3  web/ (the program)\n2  store/\n1  base/\n```\n"

# Three rooms on three floors: web includes store and base, store includes base.
TRUE_TREE = {
    "README.md": CHART,
    "base/text.h": "#pragma once\n",
    "base/README.md": "May call: no room of the project; libc.\nCalled by: `store/`, `src/web` (its main.cc).\n",
    "store/pool.h": '#include "base/text.h"\n',
    "store/README.md": "May call: `base/` (text, and `web/` read in a note).\n"
    "Called by: `web/parts/` (the handlers); the tests.\n",
    "web/main.cc": '#include "store/pool.h"\n#include "web/parts/handler.h"\n',
    "web/parts/handler.cc": '#include "base/text.h"\n#include "web/parts/handler.h"\n',
    "web/parts/handler.h": "#pragma once\n",
    "web/README.md": "May call: `store/` and `base/`. Called by: no room; the program.\n",
    "web/parts/README.md": "May call: `base/`.\nCalled by: `web/` (`main.cc`).\n",
}


def faults_of(changes):
    files = {**TRUE_TREE, **changes}
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            if text is None:
                continue
            path = Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return check_room_readmes.check(root)


class RoomReadmeCheck(unittest.TestCase):
    def test_a_true_tree_passes(self):
        # Notes in parentheses or after ';', sub-room paths, src/ prefixes and "no room" all read.
        self.assertEqual(faults_of({}), [])

    def test_every_room_except(self):
        changes = {"base/README.md": "May call: no room.\nCalled by: every room except `web/`.\n"}
        self.assertEqual(faults_of(changes), ["src/base/README.md: Called by misses `web/`: web/parts/handler.cc includes base/"])

    def test_each_drift_is_named(self):
        cases = [
            (
                "a caller named that does not include the room",
                {"store/README.md": "May call: `base/`.\nCalled by: `web/`, `base/`.\n"},
                ["src/store/README.md: Called by names `base/`, but no file of base/ includes store/"],
            ),
            (
                "a callee not named",
                {"web/README.md": "May call: `store/`. Called by: no room.\n"},
                ["src/web/README.md: May call misses `base/`, which web/parts/handler.cc includes"],
            ),
            (
                "a callee named that is not included",
                {"store/README.md": "May call: `base/`, `web/`.\nCalled by: `web/`.\n"},
                ["src/store/README.md: May call names `web/`, but no file of store/ includes it"],
            ),
            (
                "a caller not named",
                {"base/README.md": "May call: no room.\nCalled by: `store/`.\n"},
                ["src/base/README.md: Called by misses `web/`: web/parts/handler.cc includes base/"],
            ),
            (
                "a sub-folder's own lists",
                {"web/parts/README.md": "May call: `base/`, `store/`.\nCalled by: `web/`.\n"},
                ["src/web/parts/README.md: May call names `store/`, but no file of web/parts/ includes it"],
            ),
            (
                "prose where rooms belong",
                {"store/README.md": "May call: `base/`.\nCalled by: the web handlers (`web/`).\n"},
                [
                    "src/store/README.md: Called by: reads 'the web handlers' where only rooms in backticks "
                    "belong (notes go in parentheses or after ';')",
                    "src/store/README.md: Called by misses `web/`: web/main.cc includes store/",
                ],
            ),
            (
                "a name that is no room",
                {"store/README.md": "May call: `base/`, `bench/`.\nCalled by: `web/`.\n"},
                ["src/store/README.md: May call: names `bench/`, which is not a room"],
            ),
            (
                "a missing line",
                {"store/README.md": "May call: `base/`.\n"},
                ['src/store/README.md: no "Called by:" line'],
            ),
            (
                "a room without a README",
                {"store/README.md": None},
                ["src/store/: no README.md"],
            ),
            (
                "a room on a floor higher than its includes need",
                {"README.md": "```\n4  web/\n2  store/\n1  base/\n```\n"},
                ["src/README.md: `web/` stands on floor 4, but the highest room it includes stands on floor 2"],
            ),
            (
                "a room the chart misses",
                {"README.md": "```\n3  web/\n1  base/\n```\n"},
                ["src/README.md: the floor chart misses `store/`"],
            ),
        ]
        for name, changes, expected in cases:
            with self.subTest(name):
                self.assertEqual(faults_of(changes), expected)

    def test_an_include_up_a_floor_and_its_circle(self):
        changes = {
            "base/text.h": '#include "store/pool.h"\n',
            "base/README.md": "May call: `store/`.\nCalled by: `store/`, `web/`.\n",
            "store/README.md": "May call: `base/`.\nCalled by: `base/`, `web/`.\n",
        }
        self.assertEqual(
            faults_of(changes),
            [
                "the includes make a circle: base/ -> store/ -> base/",
                "src/README.md: `base/` (floor 1) includes `store/` (floor 2), not below it (base/text.h)",
            ],
        )


if __name__ == "__main__":
    unittest.main()
