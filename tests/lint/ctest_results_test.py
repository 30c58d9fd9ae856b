#!/usr/bin/python3
"""How the test command reads a ctest run (scripts/ctest_results.py): a throw-away ctest project
whose tests end in every way a test can, run by ctest, each judged as the summary must show it.

    ctest_results_test.py      (exit status 0 when every case holds)
"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts")

# (name, the test's command and properties, the line it must be reported by)
CASES = [
    ("passes", 'sh -c "exit 0"', "passed passes"),
    ("fails", 'sh -c "echo it broke; exit 1"', "failed fails"),
    ("skips", 'sh -c "echo first; echo xdotool is not installed; exit 77"\n'
     "  PROPERTIES SKIP_RETURN_CODE 77",
     "skipped skips xdotool is not installed"),
    # 77 is a skip only where the test says so: an oracle exits 1 when its tools are missing,
    # and a script that exits 77 without the property has failed.
    ("unregistered_skip", 'sh -c "echo skipped; exit 77"', "failed unregistered_skip"),
    # Whatever ctest could not start is a failure, whatever its message says.
    ("missing_program", "/nonexistent/skip_this", "failed missing_program"),
    ("times_out", 'sh -c "sleep 30"\n  PROPERTIES TIMEOUT 1', "failed times_out"),
    ("disabled", 'sh -c "exit 1"\n  PROPERTIES DISABLED TRUE', "skipped disabled disabled"),
]


def project_text():
    lines = ["cmake_minimum_required(VERSION 3.25)", "project(results NONE)", "enable_testing()"]
    for name, command, _ in CASES:
        test, _, properties = command.partition("\n")
        lines.append(f"add_test(NAME {name} COMMAND {test})")
        if properties:
            lines.append(f"set_tests_properties({name} {properties.strip()})")
    return "\n".join(lines) + "\n"


class CtestResultsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        source = os.path.join(cls.folder.name, "source")
        build = os.path.join(cls.folder.name, "build")
        os.makedirs(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as listing:
            listing.write(project_text())
        subprocess.run(["cmake", "-S", source, "-B", build], check=True,
                       stdout=subprocess.DEVNULL)
        report = os.path.join(cls.folder.name, "report.xml")
        failed = os.path.join(build, "Testing/Temporary/LastTestsFailed.log")
        subprocess.run(["ctest", "--test-dir", build, "-j", "4", "--output-junit", report],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = subprocess.run(["/usr/bin/python3", os.path.join(SCRIPTS, "ctest_results.py"),
                                 report, failed], check=True, capture_output=True, text=True)
        cls.lines = result.stdout.splitlines()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_each_ending(self):
        for name, _, expected in CASES:
            with self.subTest(name):
                self.assertIn(expected, self.lines)

    def test_one_line_a_test(self):
        self.assertEqual(len(self.lines), len(CASES), self.lines)


if __name__ == "__main__":
    unittest.main()
