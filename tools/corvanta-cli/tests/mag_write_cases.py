"""The magnetic stripe writes the window's Encoding page and mag-write share,
turned into mag-write's arguments; the Linux and the Windows suites read them."""

import json
import pathlib

CASES = pathlib.Path(__file__).resolve().parents[3] / "operations" / "tests" / "cases"


def mag_write_cases():
    return json.loads((CASES / "mag_write.json").read_text(encoding="utf-8"))["cases"]


def mag_write_arguments(case):
    arguments = ["mag-write"]
    for number, text in enumerate(case["tracks"], start=1):
        if text:
            arguments += ["--track%d" % number, text]
    if case.get("jis2"):
        arguments.append("--jis2")
    if not case.get("autoSentinels", True):
        arguments.append("--no-sentinels")
    return arguments
