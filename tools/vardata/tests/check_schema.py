#!/usr/bin/env python3
"""Validates every JSON output of the golden cases against the tool's schema.

    check_schema.py SCHEMA CASES EXPECTED_DIR

A case whose last stage runs the tool with --json or --template (and, for
exit status 2, with --json) has JSON on standard output (the part of its expected file before "--- stderr"); that
JSON must match the schema and, among the schema's shapes, the one of its
command. Exits 77, with a message, when python3-jsonschema is missing.
"""
import json
import os
import shlex
import sys

try:
    import jsonschema
except ImportError:
    print("vardata-skip: python3-jsonschema is not installed; the outputs were not validated")
    sys.exit(77)


def shapes(words, status):
    """The names of the shapes in $defs that the output may have."""
    if "--help" in words or "-h" in words:
        return {"help"}
    if "--version" in words:
        return {"version"}
    command = next((w for w in words if not w.startswith("-")), "")
    if status == 2:
        return {"check", "errorDocument"} if command == "check" else {"errorDocument"}
    if command == "render":
        return {"renderAll"} if "--all" in words else {"render"}
    if command == "formats":
        if "--template" in words:
            return {"table"}
        names = [w for w in words[words.index("formats") + 1:] if not w.startswith("-")]
        return {"format"} if names else {"formatList"}
    return {command}


def main():
    schema_path, cases_path, expected_dir = sys.argv[1:4]
    with open(schema_path, encoding="utf-8") as text:
        schema = json.load(text)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    whole = validator_class(schema)
    failures = []
    checked = 0
    with open(cases_path, encoding="utf-8") as text:
        lines = text.read().splitlines()
    for line in lines:
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [field.strip() for field in line.split("|")]
        name, status, arguments = fields[0], int(fields[1]), fields[2]
        stages = [[]]
        for word in shlex.split(arguments):
            if word == "::":
                stages.append([])
            else:
                stages[-1].append(word)
        words = stages[-1]
        if words[:1] == ["jq"] or not ("--json" in words or "--template" in words):
            continue
        # A complaint is JSON only with --json (--template alone writes it as text).
        if status == 2 and "--json" not in words:
            continue
        with open(os.path.join(expected_dir, name + ".txt"), encoding="utf-8") as text:
            output = text.read().split("--- stderr\n")[0]
        try:
            document = json.loads(output)
        except ValueError as error:
            failures.append("%s: no JSON on standard output: %s" % (name, error))
            continue
        checked += 1
        problem = jsonschema.exceptions.best_match(whole.iter_errors(document))
        if problem is not None:
            failures.append("%s: at %s: %s" % (name, "/".join(str(p) for p in problem.absolute_path),
                                               problem.message[:300]))
            continue
        wanted = shapes(words, status)
        matched = {shape for shape in wanted
                   if validator_class(dict(schema, oneOf=[{"$ref": "#/$defs/" + shape}]))
                   .is_valid(document)}
        if not matched:
            failures.append("%s: not of the shape %s" % (name, " or ".join(sorted(wanted))))
    for failure in failures:
        print(failure)
    print("%d JSON outputs checked against %s, %d failed" %
          (checked, os.path.basename(schema_path), len(failures)))
    if checked == 0:
        print("no JSON output was found")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
