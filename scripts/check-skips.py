#!/usr/bin/env python3
"""Fails a test run that skipped anything its system is not known to skip.

    scripts/check-skips.py SYSTEM RESULTS [RESULTS...]

SYSTEM names the run: debian12 or debian13 (the normal suite on that Debian release), address or
thread (the sanitizer builds of scripts/sanitize.sh). RESULTS is a results file of ctest
(--output-junit). A skip is
  - a test ctest did not run to the end or counted as skipped: a test program's own skip
    (GTEST_SKIP), the arm64 check's exit code 77; it is named by the test, e.g.
    "Arm64.EngineCompilesAndItsOscillatorsGiveTheFusedX86Bits";
  - a case inside a test that ran, which the test reports on a line of its output
    "[ skipped  ] CASE: why"; it is named "TEST / CASE".
tests/expected-skips.txt lists the skips each system is known to make, and why. Every other skip
is printed and fails the run (exit 1); so does a results file that cannot be read or holds no test.
"""
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

ALLOW_LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "expected-skips.txt")
SYSTEMS = {"debian12", "debian13", "address", "thread"}
WHEN = {"always", "root", "user"}
CASE_SKIP = re.compile(r"^\[ skipped  \] (.+?): (.*)$")


def read_allow_list(path):
    """(systems, when, name pattern, why) for each entry; exits 2 on a line it cannot read."""
    entries = []
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.split("|")]
            systems = set(fields[0].split(",")) if fields else set()
            if len(fields) != 4 or not fields[2] or not fields[3] or not systems <= SYSTEMS | {"*"} \
                    or fields[1] not in WHEN:
                print(f"{path}:{number}: expected 'systems | always, root or user | test[ / case] | why'")
                sys.exit(2)
            entries.append((systems, fields[1], fields[2], fields[3]))
    return entries


def skips_in(path):
    """(name, what the test said) of each skip in one ctest results file, and the number of tests."""
    try:
        suite = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"check-skips: cannot read the test results {path}: {error}")
        sys.exit(1)
    skips, tests = [], 0
    for case in suite.iter("testcase"):
        tests += 1
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        status = case.get("status", "")
        skipped = case.find("skipped")
        if status in ("notrun", "disabled") or skipped is not None:
            message = skipped.get("message", "") if skipped is not None else status
            said = [line.strip() for line in output.splitlines() if line.strip() and not line.startswith("[")]
            skips.append((name, f"{message}: {said[-1] if said else 'no output'}"))
            continue
        for line in output.splitlines():
            match = CASE_SKIP.match(line.strip())
            if match:
                skips.append((f"{name} / {match.group(1)}", match.group(2)))
    return skips, tests


def main(argv):
    if len(argv) < 3:
        print(f"usage: {argv[0]} {'|'.join(sorted(SYSTEMS))} RESULTS [RESULTS...]")
        return 2
    system = argv[1]
    if system not in SYSTEMS:
        print(f"check-skips: {system} is none of the systems CI runs on; only the skips listed for all are expected")
    user = "root" if os.geteuid() == 0 else "user"
    allowed = [(pattern, why) for systems, when, pattern, why in read_allow_list(ALLOW_LIST)
               if (system in systems or "*" in systems) and when in ("always", user)]

    skips, tests = [], 0
    for path in argv[2:]:
        found, count = skips_in(path)
        skips += found
        tests += count
    if tests == 0:
        print(f"check-skips: no test in {', '.join(argv[2:])}")
        return 1

    unexpected = []
    for name, said in skips:
        reasons = [why for pattern, why in allowed if fnmatch.fnmatchcase(name, pattern)]
        if reasons:
            print(f"skipped as expected on {system}: {name} ({reasons[0]})")
        else:
            unexpected.append((name, said))
    for name, said in unexpected:
        print(f"UNEXPECTED SKIP on {system} ({user}): {name}: {said}")
    print(f"check-skips: {tests} tests, {len(skips)} skips, {len(unexpected)} not expected on {system} "
          f"(tests/expected-skips.txt)")
    return 1 if unexpected else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
