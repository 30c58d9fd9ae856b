#!/usr/bin/python3
"""Each test of one ctest run as ctest judged it, one line a test in ctest's order:
`passed NAME`, `failed NAME` or `skipped NAME REASON`.

    ctest_results.py JUNIT_REPORT FAILED_LIST

JUNIT_REPORT is the run's --output-junit file, FAILED_LIST its
Testing/Temporary/LastTestsFailed.log ("number:name" lines), which ctest writes only when
something failed: it names every test that failed or could not be run at all. A test it did
not run and does not name there it skipped (the test's SKIP_RETURN_CODE, or disabled); the
reason shown is the last line the test printed.
"""
import os
import sys
import xml.etree.ElementTree as ET


def failed_names(path):
    if not os.path.exists(path):
        return set()
    with open(path, encoding="utf-8", errors="replace") as listing:
        return {line.strip().split(":", 1)[1] for line in listing if ":" in line}


def last_line(text):
    lines = [line.strip() for line in (text or "").splitlines() if line.strip()]
    return lines[-1] if lines else "no reason given"


def main():
    report, failed_list = sys.argv[1:3]
    failed = failed_names(failed_list)
    for case in ET.parse(report).getroot().iter("testcase"):
        name = case.get("name")
        status = case.get("status")
        if name in failed or status == "fail":
            print("failed", name)
        elif status == "run":
            print("passed", name)
        elif status == "disabled":
            print("skipped", name, "disabled")
        else:
            print("skipped", name, last_line(case.findtext("system-out")))


if __name__ == "__main__":
    main()
