#!/usr/bin/python3
"""The include checker over a table of one-line files: each must be flagged or let pass.

    check_includes_test.py      (exit status 0 when every case holds)
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts"))
import check_includes  # noqa: E402

# (file, its include line, the words the finding must hold; None: no finding)
CASES = [
    # Rooms in order.
    ("stage/a.cpp", '#include "core/bitmap.h"', None),
    ("saver/a.cpp", '#include "stage/director.h"', None),
    ("core/a.cpp", '#include "stage/director.h"', "core/ is below stage/"),
    ("audio/a.cpp", '#include "images/image.h"', "audio/ is below images/"),
    ("images/a.cpp", '#include "saver/scene.h"', "images/ is below saver/"),
    ("saver/a.cpp", '#include "saver/win32/host.h"', "saver/ is below saver/win32/"),
    ("platform/platform.h", '#include "core/file.h"', "platform/ is below core/"),
    ("platform/headless/a.cpp", '#include "assets/embedded_assets.h"', None),
    ("core/a.cpp", '  #  include "stage/director.h"', "core/ is below stage/"),
    # Quoted names beside the file are found there first.
    ("images/a.cpp", '#include "bmp.h"', None),
    ("core/a.cpp", '#include "director.h"', None),
    ("core/a.cpp", '#include "../stage/director.h"', "core/ is below stage/"),
    # Backends and front ends.
    ("platform/headless/a.cpp", '#include "platform/headless/state.h"', None),
    ("saver/win32/a.cpp", '#include "platform/win32/handles.h"', None),
    ("images/a.cpp", '#include "platform/headless/headless.h"', "platform/headless/ is seen"),
    ("saver/x11/a.cpp", '#include "platform/win32/handles.h"', "platform/win32/ is seen"),
    ("platform/headless/a.cpp", '#include "platform/win32/handles.h"', "platform/win32/ is seen"),
    ("platform/x11/a.cpp", '#include "platform/native/disk_file.h"', None),
    ("platform/headless/a.cpp", '#include "platform/native/disk_file.h"', None),
    ("core/a.cpp", '#include "platform/native/disk_file.h"', "platform/native/ is seen"),
    ("saver/win32/a.cpp", '#include "saver/x11/hack.h"', "separate front ends"),
    ("core/a.cpp", '#include "tests/support/byte_writers.h"', "core/ includes tests/"),
    # System headers.
    ("platform/win32/a.cpp", "#include <mmsystem.h>", None),
    ("saver/win32/a.cpp", "#include <commctrl.h>", None),
    ("saver/a.cpp", "#include <windows.h>", "a Win32 header"),
    ("core/a.cpp", "#include <Windows.h>", "a Win32 header"),
    ("images/a.cpp", "#include <vfw.h>", "a Win32 header"),
    ("saver/x11/a.cpp", "#include <windows.h>", "a Win32 header"),
    ("platform/x11/a.cpp", "#include <X11/Xlib.h>", None),
    ("saver/x11/a.cpp", "#include <SDL2/SDL.h>", None),
    ("audio/a.cpp", "#include <SDL.h>", "an Xlib or SDL header"),
    ("stage/a.cpp", "#include <X11/extensions/XShm.h>", "an Xlib or SDL header"),
    ("saver/win32/a.cpp", "#include <X11/Xlib.h>", "an Xlib or SDL header"),
    ("core/a.cpp", "#include <cstdint>", None),
    # Tests, tools, benchmarks and fuzzers may include anything.
    ("tests/win32/a.cpp", "#include <windows.h>", None),
    ("tools/a.cpp", '#include "saver/scene.h"', None),
    ("fuzz/a.cpp", '#include "platform/headless/headless.h"', None),
]


class IncludeRuleTest(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as root:
            for beside in ("images/bmp.h", "core/director.h", "stage/director.h"):
                os.makedirs(os.path.join(root, os.path.dirname(beside)), exist_ok=True)
                open(os.path.join(root, beside), "w").close()
            for path, line, expected in CASES:
                with self.subTest(path=path, line=line):
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w") as out:
                        out.write("// a case\n" + line + "\n")
                    found = list(check_includes.problems_of(root, path))
                    if expected is None:
                        self.assertEqual(found, [])
                    else:
                        self.assertEqual(len(found), 1, found)
                        self.assertIn(f"{path}:2:", found[0])
                        self.assertIn(expected, found[0])
                    os.remove(full)


if __name__ == "__main__":
    unittest.main()
