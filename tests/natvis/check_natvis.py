#!/usr/bin/env python3
"""Checks the Visual Studio visualizers, which cannot run here:

- the file is well-formed XML with the natvis root element;
- every type it describes exists, and every field its expressions read is a
  data member declared in the library's sources;
- it is in step with the gdb printers: the same types, the same fields (the
  standard library's own internals aside), and tag numbers that are those of
  VarDataType.

Usage: check_natvis.py SOURCE_DIR
"""

import re
import sys
import xml.etree.ElementTree as ElementTree

NAMESPACE = "{http://schemas.microsoft.com/vstudio/debugger/natvis/2010}"

# Where each described type (and the bases and helpers they read) is defined.
CLASS_SOURCES = {
    "VarData": "include/qvdynamic/vardata.h",
    "AString": "include/qvdynamic/astring.h",
    "VarDataTable": "include/qvdynamic/table.h",
    "SIMapCell": "formats/simap.cpp",
    "Contents": "formats/simap.cpp",
    "qvd::GutsObject": "guts/guts_object.h",
    "qvd::AnsiGuts": "guts/string_guts.h",
    "qvd::UnicodeGuts": "guts/string_guts.h",
    "qvd::VectorGuts": "guts/vector_guts.h",
    "qvd::RawGuts": "guts/raw_cell_guts.h",
    "qvd::CellGuts": "guts/raw_cell_guts.h",
    "qvd::VarDataDictionary": "dictionary/dictionary.h",
}
# Fields that only the natvis reads: the gdb printer shows a table's columns
# from its header row, the natvis also expands the column map.
NATVIS_ONLY_FIELDS = {"columns"}
KEYWORDS = {"true", "false", "nullptr", "sizeof", "this"}

failures = []


def fail(message):
    failures.append(message)


def strip_function_bodies(text):
    """The text without comments and without the bodies of inline
    functions, so that only declarations remain."""
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    out = []
    i = 0
    body_start = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?"
                            r"(?::[^{;]*)?\{")
    while True:
        match = body_start.search(text, i)
        if match is None:
            out.append(text[i:])
            break
        out.append(text[i:match.start() + 1])
        depth = 0
        j = match.end() - 1
        while j < len(text):
            if text[j] == "{":
                depth += 1
            elif text[j] == "}":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        out.append(";")
        i = j + 1
    return "".join(out)


def class_body(text, name):
    match = re.search(r"\b(?:class|struct|union)\s+(?:QVD_API\s+)?%s\b[^;{]*\{" % re.escape(name),
                      text)
    if match is None:
        return None
    depth = 0
    for j in range(match.end() - 1, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return text[match.end():j]
    return None


def declared_members(source_dir):
    members = {}
    for name, path in CLASS_SOURCES.items():
        with open("%s/%s" % (source_dir, path), encoding="utf-8") as handle:
            text = strip_function_bodies(handle.read())
        body = class_body(text, name.split("::")[-1])
        if body is None:
            fail("%s: no definition of %s" % (path, name))
            continue
        found = set()
        for declaration in re.findall(r"[^;{}]*;", body):
            declaration = re.sub(r"=[^;]*", "", declaration)  # initialisers
            match = re.search(r"\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*;$", declaration.strip())
            if match and "(" not in declaration and not declaration.strip().startswith(
                    ("using", "friend", "typedef", "return")):
                found.add(match.group(1))
        members[name] = found
    return members


def expressions(root):
    """Every expression of the file, with where it is."""
    for type_element in root.iter(NAMESPACE + "Type"):
        type_name = type_element.get("Name")
        for element in type_element.iter():
            tag = element.tag.replace(NAMESPACE, "")
            if element.get("Condition"):
                yield type_name, element.get("Condition")
            if tag == "Intrinsic":
                yield type_name, element.get("Expression")
            if tag in ("DisplayString",) or element.get("Name", "").find("{") >= 0:
                text = element.text or "" if tag == "DisplayString" else element.get("Name")
                for part in re.findall(r"(?<!\{)\{([^{}]+)\}", text.replace("{{", "").replace("}}", "")):
                    yield type_name, part
            if tag in ("Size", "ValuePointer", "HeadPointer", "LeftPointer", "RightPointer",
                       "ValueNode", "Item", "ExpandedItem", "StringView"):
                yield type_name, element.text or ""


def fields_of(expression, intrinsics):
    expression = re.sub(r'"[^"]*"', "", expression)
    expression = re.sub(r"\((?:[\w.]+!)?[\w:]+\s*\*\)", "", expression)  # casts
    expression = re.sub(r",\s*(?:\[[^\]]*\])?\w*\s*$", "", expression)  # format specifiers
    expression = re.sub(r"\$\w+", "", expression)
    # The C++ library's own internals and the members reached through them
    # (_Mypair._Myval2, _Myval.first, ...).
    expression = re.sub(r"\b_[A-Z]\w*(?:\s*(?:\.|->)\s*\w+)*", "", expression)
    expression = re.sub(r"\b0[xX][0-9a-fA-F]+\b|\b\d+\w*\b", "", expression)
    names = set()
    for match in re.finditer(r"\b([A-Za-z_]\w*)\b(\s*\()?", expression):
        name = match.group(1)
        if match.group(2) and name in intrinsics:
            continue
        if name in KEYWORDS:
            continue
        names.add(name)
    return names


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    source_dir = sys.argv[1]
    path = source_dir + "/tools/natvis/qvdynamic.natvis"
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        print("%s is not well-formed XML: %s" % (path, error))
        return 1
    if root.tag != NAMESPACE + "AutoVisualizer":
        fail("the root element is %s, not AutoVisualizer" % root.tag)

    members = declared_members(source_dir)
    all_members = set().union(*members.values()) if members else set()
    natvis_types = set()
    natvis_fields = set()
    for type_element in root.iter(NAMESPACE + "Type"):
        natvis_types.add(type_element.get("Name"))
    for name in natvis_types:
        if name not in CLASS_SOURCES:
            fail("the natvis describes %s, which the library does not define" % name)
    intrinsics = {element.get("Name") for element in root.iter(NAMESPACE + "Intrinsic")}
    for type_name, expression in expressions(root):
        for field in fields_of(expression, intrinsics):
            natvis_fields.add(field)
            if field not in all_members:
                fail("%s: `%s` reads %s, which no class declares" % (type_name, expression, field))

    with open(source_dir + "/tools/gdb/qvdynamic_printers.py", encoding="utf-8") as handle:
        printers = handle.read()
    gdb_fields = {f for f in re.findall(r'\["(\w+)"\]', printers) if not f.startswith("_M_")}
    gdb_types = set(re.findall(r'"(qvd::\w+)"', printers))
    gdb_types |= set(re.findall(r'tag == "(\w+)"', printers))
    if gdb_types != natvis_types:
        fail("types: the gdb printers show %s, the natvis %s" % (sorted(gdb_types), sorted(natvis_types)))
    if gdb_fields - natvis_fields:
        fail("fields the gdb printers read and the natvis does not: %s"
             % sorted(gdb_fields - natvis_fields))
    if natvis_fields - gdb_fields - NATVIS_ONLY_FIELDS:
        fail("fields the natvis reads and the gdb printers do not: %s"
             % sorted(natvis_fields - gdb_fields - NATVIS_ONLY_FIELDS))

    with open(source_dir + "/include/qvdynamic/types.h", encoding="utf-8") as handle:
        enum = dict((int(value, 0), name) for name, value in
                    re.findall(r"^\s*(\w+) = (0x[0-9A-Fa-f]+|\d+),", handle.read(), re.M))
    gdb_tags = dict((int(value, 16), name) for value, name in
                    re.findall(r'(0x[0-9A-Fa-f]{4}): "(\w+)"', printers))
    if gdb_tags != enum:
        fail("the gdb printers' tag names %s differ from VarDataType %s" % (gdb_tags, enum))
    for value in re.findall(r"tag\(\) == (0x[0-9A-Fa-f]+)", open(path, encoding="utf-8").read()):
        if int(value, 16) not in enum:
            fail("the natvis tests tag %s, which VarDataType lacks" % value)

    for message in failures:
        print(message)
    if failures:
        return 1
    print("natvis ok: %d types, %d fields, in step with the gdb printers"
          % (len(natvis_types), len(natvis_fields)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
