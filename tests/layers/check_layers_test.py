#!/usr/bin/env python3
"""The layer check on a fixture tree with planted upward includes and library links: it fails
and names each one, with its file and line and both layers, and nothing that goes down or
sideways (the destination switch above link and formats, tools above everything)."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layers.py")
UPWARD = os.path.join(HERE, "fixtures", "upward")


def run_check(*args):
    result = subprocess.run(
        [sys.executable, CHECK, *args], capture_output=True, text=True, check=False
    )
    lines = [l for l in result.stdout.splitlines() if not l.endswith("docs/layers.md")]
    return result.returncode, lines, result.stderr


class LayerCheckTest(unittest.TestCase):
    def test_upward_includes_fail_with_file_line_and_layers(self):
        code, lines, err = run_check("--root", UPWARD)
        self.assertEqual(err, "")
        self.assertEqual(code, 1)
        self.assertEqual(
            sorted(lines),
            [
                "app/app.cpp:2: includes tools/cli.h: app (layer 6) may not include "
                "tools (layer 7)",
                "core/walk.cpp:4: includes app/app.h: core (layer 5) may not include "
                "app (layer 6)",
                "filesys/local.cpp:2: includes dest/switch.h: filesys (layer 2) may "
                "not include destination switch (layer 4)",
                # a name relative to the including file counts as the file it names
                "link/port.cpp:2: includes app/app.h: link (layer 3) may not include "
                "app (layer 6)",
                "platform/drive.cpp:3: includes app/app.h: platform (layer 0) may not "
                "include app (layer 6)",
                # a new folder is checked, not passed
                "sync/: a folder of sources in no layer: place it in the layers "
                "(tests/layers/check_layers.py) or outside the product",
            ],
        )

    def test_upward_links_and_mixed_libraries_fail_with_libraries_and_layers(self):
        code, lines, _ = run_check(
            "--root", UPWARD, "--targets", os.path.join(UPWARD, "targets.txt")
        )
        self.assertEqual(code, 1)
        links = [l for l in lines if l.startswith("library ")]
        self.assertEqual(
            sorted(links),
            [
                "library filesys_lib: compiles files of several layers: platform (layer 0), "
                "filesys (layer 2)",
                "library link_lib: links dest_lib: link (layer 3) may not link "
                "destination switch (layer 4)",
                "library platform_lib: links app_lib: platform (layer 0) may not link "
                "app (layer 6)",
            ],
        )


if __name__ == "__main__":
    unittest.main()
