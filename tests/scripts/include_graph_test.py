#!/usr/bin/env python3
"""Runs scripts/include-graph.py on small source trees made for each case."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "include-graph.py"


def run(files, folders):
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder) / "src"
        for name, includes in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("".join(f'#include "{included}"\n' for included in includes))
        done = subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *folders],
                              capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr


class IncludeGraph(unittest.TestCase):
    def test_loops_are_found_through_the_named_folders_only(self):
        cases = [
            # (what, files, folders, exit status)
            ("one way", {"a/x.hpp": ["b/y.hpp"], "b/y.hpp": []}, ["a", "b"], 0),
            ("both ways", {"a/x.hpp": ["b/y.hpp"], "b/y.hpp": ["a/z.hpp"], "a/z.hpp": []}, ["a", "b"], 1),
            ("round an unnamed folder", {"a/x.hpp": ["c/y.hpp"], "c/y.hpp": ["b/z.hpp"], "b/z.hpp": ["a/x.hpp"]},
             ["a", "b"], 1),
            ("elsewhere", {"a/x.hpp": ["c/y.hpp"], "b/w.hpp": [], "c/y.hpp": ["d/z.hpp"], "d/z.hpp": ["c/y.hpp"]}, ["a", "b"], 0),
            ("elsewhere, nothing named", {"c/y.hpp": ["d/z.hpp"], "d/z.hpp": ["c/y.hpp"]}, [], 1),
            ("within one folder", {"a/x.hpp": ["a/sub/y.hpp"], "a/sub/y.hpp": ["a/x.hpp"]}, ["a"], 0),
            ("a named subfolder is its own node",
             {"f/x.hpp": ["p/i.hpp"], "p/i.hpp": [], "p/linux/l.cpp": ["f/x.hpp", "p/i.hpp"]}, ["f", "p", "p/linux"], 0),
            ("the same tree with the subfolder inside its parent",
             {"f/x.hpp": ["p/i.hpp"], "p/i.hpp": [], "p/linux/l.cpp": ["f/x.hpp", "p/i.hpp"]}, ["f", "p"], 1),
            ("from the including file's folder", {"a/x.cpp": ["../b/z.hpp"], "b/z.hpp": ["a/y.hpp"], "a/y.hpp": []},
             ["a", "b"], 1),
            ("outside the root", {"a/x.cpp": ["../../outside.hpp"], "../outside.hpp": [], "b/z.hpp": ["a/y.hpp"], "a/y.hpp": []},
             ["a", "b"], 0),
            ("a header that is not there", {"a/x.hpp": ["generated.hpp", "b/missing.hpp"], "b/y.hpp": ["a/x.hpp"]},
             ["a", "b"], 0),
        ]
        for what, files, folders, status in cases:
            with self.subTest(what):
                code, _, err = run(files, folders)
                self.assertEqual(code, status, err)

    def test_a_loop_is_shown_with_the_lines_that_make_it(self):
        code, out, err = run({"a/x.hpp": ["b/y.hpp"], "b/y.hpp": ["a/x.hpp"]}, ["a", "b"])
        self.assertEqual(code, 1)
        self.assertIn("a -> b\n", out)
        self.assertIn("b -> a\n", out)
        self.assertIn('a -> b: a/x.hpp:1 includes "b/y.hpp"', err)
        self.assertIn('b -> a: b/y.hpp:1 includes "a/x.hpp"', err)

    def test_a_folder_that_is_not_there_is_refused(self):
        code, _, err = run({"a/x.hpp": []}, ["nowhere"])
        self.assertEqual(code, 1)
        self.assertIn("is not a folder", err)


if __name__ == "__main__":
    unittest.main()
