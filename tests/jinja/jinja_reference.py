#!/usr/bin/python3
"""Renders a corpus of templates with python3-jinja2, configured the way Kestrova's two template
environments behave, and writes one JSON object per case to stdout for the C++ test to compare.

Corpus format: a case starts with a line "=== <name> | <lenient|strict>", optionally followed by
"--- values" and one line of JSON, then "--- template" and the template text up to the next
"===" line (the newline before that line is not part of the template).
"""
import json
import sys

import jinja2
from jinja2.runtime import Context, missing
from jinja2.utils import Namespace


class PlaceholderContext(Context):
    # A missing name is the text "{{name}}" itself, so it prints as itself, counts as true and
    # behaves as that text in filters and tests.
    def resolve_or_missing(self, key):
        value = super().resolve_or_missing(key)
        if value is missing:
            return "{{" + key + "}}"
        return value


def finalize(value):
    if value is True:
        return "true"
    if value is False:
        return "false"
    return value


def log_print(*args, **kwargs):
    sep = kwargs.get("sep", " ")
    sys.stderr.write((" " if sep is None else sep).join(str(a) for a in args) + "\n")


def environment(mode):
    env = jinja2.Environment(
        finalize=finalize,
        undefined=jinja2.StrictUndefined if mode == "strict" else jinja2.Undefined,
        keep_trailing_newline=False,
        trim_blocks=False,
        lstrip_blocks=False,
        autoescape=False,
    )
    if mode == "lenient":
        env.context_class = PlaceholderContext
    env.globals.clear()
    env.globals.update(namespace=Namespace, list=list, print=log_print, range=range)
    return env


def read_corpus(path):
    cases = []
    current = None
    section = None
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    for line in lines:
        if line.startswith("=== "):
            if current is not None:
                cases.append(current)
            name, _, mode = line[4:].rpartition("|")
            current = {"name": name.strip(), "mode": mode.strip(), "values": {}, "lines": []}
            section = None
        elif current is not None and section != "template" and line == "--- values":
            section = "values"
        elif current is not None and section != "template" and line == "--- template":
            section = "template"
        elif current is not None and section == "values":
            current["values"] = json.loads(line)
        elif current is not None and section == "template":
            current["lines"].append(line)
    if current is not None:
        cases.append(current)
    for case in cases:
        lines = case.pop("lines")
        if lines and lines[-1] == "" and case is cases[-1]:
            lines = lines[:-1]
        case["template"] = "\n".join(lines)
    return cases


def main():
    cases = read_corpus(sys.argv[1])
    envs = {"lenient": environment("lenient"), "strict": environment("strict")}
    for case in cases:
        if case["mode"] not in envs:
            raise SystemExit("unknown mode in case " + case["name"])
        result = dict(case)
        try:
            # a template may change the values it is given; keep the reported ones as read
            values = json.loads(json.dumps(case["values"]))
            result["output"] = envs[case["mode"]].from_string(case["template"]).render(values)
            result["ok"] = True
        except Exception as e:  # every failure is compared by its kind
            result["ok"] = False
            result["error"] = type(e).__name__
            result["message"] = str(e)
        sys.stdout.write(json.dumps(result) + "\n")


if __name__ == "__main__":
    main()
