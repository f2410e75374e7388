# gdb pretty-printers for the qvdynamic library.
#
# They show a VarData as its tag name and its value, with the reference count
# of the guts object that holds it:
#
#   Empty                      Bool true             Double 3.5
#   UInt64 1234567890123       Ansi "Plant1.Temp" (refs 2)
#   Sequence [3] (refs 1) = {Double 1.5, Ansi "a" (refs 1), ...}
#   Dictionary {2} (refs 1) = {[Ansi "a" (refs 1)] = Double 1, ...}
#   Raw 20 bytes 00 01 02 ... (refs 1)
#   Cell 7, 9 (refs 1) = {value = Double 2.5}
#
# and the guts objects (reached through any of their interfaces), AString,
# SIMapCell (the contents of an SIMapHandle) and VarDataTable likewise.
# Nested values are expanded by gdb itself, so `set print max-depth N` bounds
# how deep they go (gdb shows {...} below that) and `set print elements N`
# bounds the elements of each sequence, dictionary and text.
#
# gdb loads this file through the auto-load script installed beside the
# library; to load it by hand:
#
#   (gdb) source /path/to/qvdynamic_printers.py
#
# It reads only memory: it calls no function of the program being debugged,
# so it works on core files too. It needs the library's debug information for
# the fields of the guts classes; without it a guts value shows its address.

import itertools

import gdb
import gdb.printing

# The tag names, for a program without the library's debug information (the
# VarDataType enum of the debug information is preferred when present).
TAG_NAMES = {
    0x0000: "Void",
    0x0001: "Empty",
    0x0002: "Bool",
    0x0003: "Double",
    0x0004: "UInt64",
    0x0008: "Reserved8",
    0x000B: "Reserved11",
    0x1005: "Ansi",
    0x1006: "Unicode",
    0x100C: "Dictionary",
    0x100D: "Raw",
    0x100E: "Cell",
    0x3007: "Sequence",
}
GUTS_FLAG = 0x1000

# How many leading bytes of a raw block the summary shows.
RAW_LEADING_BYTES = 16
# How many column names the summary of a table shows, and how many bytes of
# each name (and of the table's name) it reads.
TABLE_SUMMARY_COLUMNS = 32
TABLE_NAME_BYTES = 256

# The guts classes behind the interfaces, by the name of their type.
GUTS_CLASSES = (
    "qvd::AnsiGuts",
    "qvd::UnicodeGuts",
    "qvd::VectorGuts",
    "qvd::RawGuts",
    "qvd::CellGuts",
    "qvd::VarDataDictionary",
)
INTERFACES = (
    "IVarDataGuts",
    "IVarDataAnsi",
    "IVarDataUnicode",
    "IVarDataSequence",
    "IVarDataRaw",
    "IVarDataCell",
    "IVarDataDictionary",
    "IAnsiGuts",
)


# ---- Helpers -----------------------------------------------------------------


def _element_limit():
    """gdb's `print elements` setting; None when unlimited."""
    try:
        limit = gdb.parameter("print elements")
    except gdb.error:
        return 200
    if limit is None or limit == 0:
        return None
    return int(limit)


def _tag_name(tag):
    try:
        enum = gdb.lookup_type("VarDataType")
        for field in enum.fields():
            if field.enumval == tag:
                return field.name.split("::")[-1]
    except gdb.error:
        pass
    return TAG_NAMES.get(tag)


def _quote(text, truncated):
    out = ['"']
    for ch in text:
        code = ord(ch)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif code < 0x20 or code == 0x7F:
            out.append("\\x%02x" % code)
        else:
            out.append(ch)
    out.append('"')
    if truncated:
        out.append("...")
    return "".join(out)


def _read_bytes(address, count):
    if count == 0:
        return b""
    return bytes(gdb.selected_inferior().read_memory(address, count))


def _text8(pointer, length):
    """An 8-bit text: UTF-8 where it decodes, else each byte as Latin-1."""
    if int(pointer) == 0:
        return '""'
    limit = _element_limit()
    shown = length if limit is None else min(length, limit)
    data = _read_bytes(int(pointer), shown)
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("latin-1")
    return _quote(text, shown < length)


def _text16(pointer, length):
    if int(pointer) == 0:
        return '""'
    limit = _element_limit()
    shown = length if limit is None else min(length, limit)
    units = [int(pointer[i]) & 0xFFFF for i in range(shown)]
    raw = b"".join(u.to_bytes(2, "little") for u in units)
    text = raw.decode("utf-16-le", errors="replace")
    return _quote(text, shown < length)


def _refs(guts):
    # The count is a 32-bit integer in the lock build and an atomic word of
    # the same size in the atomic-count build: read its four bytes as one.
    field = guts["refs_"]
    count = field.address.cast(gdb.lookup_type("int").pointer()).dereference()
    return " (refs %d)" % int(count)


def _vardata_type():
    return gdb.lookup_type("VarData")


def _concrete(pointer):
    """The guts object behind an interface pointer, as its own class (the
    dynamic type from the object's vtable), or None when it cannot be told."""
    if int(pointer) == 0:
        return None
    try:
        dynamic = pointer.dynamic_type
    except gdb.error:
        return None
    target = dynamic.target().strip_typedefs() if dynamic.code == gdb.TYPE_CODE_PTR else None
    if target is None or target.tag not in GUTS_CLASSES:
        return None
    try:
        return pointer.cast(dynamic).dereference()
    except gdb.error:
        return None


def _rb_tree_nodes(tree_map, value_alignment):
    """The addresses of the values of a libstdc++ std::map, in key order."""
    impl = tree_map["_M_t"]["_M_impl"]
    count = int(impl["_M_node_count"])
    header = impl["_M_header"]
    base = gdb.lookup_type("std::_Rb_tree_node_base")
    storage = (base.sizeof + value_alignment - 1) // value_alignment * value_alignment
    char_pointer = gdb.lookup_type("char").pointer()
    node = header["_M_left"]
    for _ in range(count):
        yield node.cast(char_pointer) + storage
        if node["_M_right"]:
            node = node["_M_right"]
            while node["_M_left"]:
                node = node["_M_left"]
        else:
            parent = node["_M_parent"]
            while node == parent["_M_right"]:
                node = parent
                parent = parent["_M_parent"]
            if node["_M_right"] != parent:
                node = parent


def _vector_items(guts, limit):
    """The first `limit` elements of a sequence (all when None): no more are
    read, so a damaged count cannot make gdb read without end."""
    items = guts["items_"]
    count = int(guts["count_"])
    if limit is not None:
        count = min(count, limit)
    return [items[i] for i in range(count)]


# ---- The guts objects --------------------------------------------------------


class GutsSummary:
    """The summary text and children of one guts object."""

    def __init__(self, guts):
        self.guts = guts
        self.kind = guts.type.strip_typedefs().tag

    def text(self):
        g = self.guts
        if self.kind in ("qvd::AnsiGuts",):
            return _text8(g["text_"], int(g["length_"])) + _refs(g)
        if self.kind == "qvd::UnicodeGuts":
            return _text16(g["text_"], int(g["length_"])) + _refs(g)
        if self.kind == "qvd::VectorGuts":
            return "[%d]%s" % (int(g["count_"]), _refs(g))
        if self.kind == "qvd::VarDataDictionary":
            count = int(g["entries_"]["_M_t"]["_M_impl"]["_M_node_count"])
            return "{%d}%s" % (count, _refs(g))
        if self.kind == "qvd::RawGuts":
            length = int(g["length_"])
            shown = min(length, RAW_LEADING_BYTES)
            data = _read_bytes(int(g["data_"]), shown) if int(g["data_"]) else b""
            words = ["%d bytes" % length] + ["%02x" % b for b in data]
            if shown < length:
                words.append("...")
            return " ".join(words) + _refs(g)
        if self.kind == "qvd::CellGuts":
            return "%d, %d%s" % (int(g["first_"]), int(g["second_"]), _refs(g))
        return "%s%s" % (self.kind, _refs(g))

    def hint(self):
        if self.kind == "qvd::VectorGuts":
            return "array"
        if self.kind == "qvd::VarDataDictionary":
            return "map"
        return None

    def children(self):
        g = self.guts
        if self.kind == "qvd::VectorGuts":
            for i, item in enumerate(_vector_items(g, _element_limit())):
                yield "[%d]" % i, item
        elif self.kind == "qvd::VarDataDictionary":
            vardata = _vardata_type()
            pointer = vardata.pointer()
            # Each node holds the stored key (the key first, then the start
            # of its folded text) and then the value.
            stored_key = g["entries_"].type.strip_typedefs().template_argument(0)
            alignment = max(vardata.alignof, stored_key.alignof)
            value_offset = (stored_key.sizeof + vardata.alignof - 1) // vardata.alignof * vardata.alignof
            for i, address in enumerate(_rb_tree_nodes(g["entries_"], alignment)):
                key = address.cast(pointer).dereference()
                value = (address + value_offset).cast(pointer).dereference()
                yield "[%d]" % (2 * i), key
                yield "[%d]" % (2 * i + 1), value
        elif self.kind == "qvd::CellGuts":
            yield "value", g["value_"]


class GutsPrinter:
    """A guts object, printed through its own class or any interface."""

    def __init__(self, summary):
        self.summary = summary

    def to_string(self):
        return "%s %s" % (self.summary.kind, self.summary.text())

    def display_hint(self):
        return self.summary.hint()

    def children(self):
        return self.summary.children()


class UnknownGutsPrinter:
    def __init__(self, value):
        self.value = value

    def to_string(self):
        return "%s <guts at 0x%x>" % (self.value.type.strip_typedefs().tag,
                                      int(self.value.address))


# ---- VarData -----------------------------------------------------------------


class VarDataPrinter:
    def __init__(self, value):
        self.value = value
        self.tag = int(value["type_"]) & 0xFFFF
        self.payload = value["payload_"]
        self.guts = None
        self.summary = None
        if self.tag & GUTS_FLAG:
            self.guts = self.payload["guts"]
            concrete = _concrete(self.guts)
            if concrete is not None:
                self.summary = GutsSummary(concrete)

    def to_string(self):
        name = _tag_name(self.tag)
        if name is None:
            name = "tag 0x%04x" % self.tag
        if self.tag in (0, 1, 8, 11):
            return name
        if self.tag == 2:
            return "%s %s" % (name, "true" if int(self.payload["bytes"][0]) else "false")
        if self.tag == 3:
            return "%s %r" % (name, float(self.payload["d"]))
        if self.tag == 4:
            return "%s %d" % (name, int(self.payload["u"]))
        if self.guts is None:
            return "%s payload 0x%016x" % (name, int(self.payload["u"]))
        if int(self.guts) == 0:
            return "%s null" % name
        if self.summary is None:
            return "%s <guts at 0x%x>" % (name, int(self.guts))
        return "%s %s" % (name, self.summary.text())

    def display_hint(self):
        return self.summary.hint() if self.summary is not None else None

    def children(self):
        if self.summary is None:
            return iter(())
        return self.summary.children()


# ---- AString, SIMap, VarDataTable --------------------------------------------


class AStringPrinter:
    def __init__(self, value):
        self.value = value

    def to_string(self):
        return _text8(self.value["text_"], int(self.value["length_"]))


class SIMapPrinter:
    """The handle cell of a string-to-integer map: its keys and values."""

    def __init__(self, value):
        self.contents = value["contents"]

    def _map(self):
        return self.contents.dereference()["map"]

    def to_string(self):
        if int(self.contents) == 0:
            return "SIMap {0}"
        contents = self.contents.dereference()
        count = int(contents["map"]["_M_t"]["_M_impl"]["_M_node_count"])
        return "SIMap {%d} (shares %d)" % (count, int(contents["shares"]))

    def display_hint(self):
        return "map"

    def children(self):
        if int(self.contents) == 0:
            return
        astring = gdb.lookup_type("AString")
        int32 = gdb.lookup_type("int")
        alignment = max(astring.alignof, int32.alignof)
        value_offset = (astring.sizeof + int32.alignof - 1) // int32.alignof * int32.alignof
        items = _rb_tree_nodes(self._map(), alignment)
        limit = _element_limit()
        if limit is not None:
            items = itertools.islice(items, limit)
        for i, address in enumerate(items):
            key = address.cast(astring.pointer()).dereference()
            value = (address + value_offset).cast(int32.pointer()).dereference()
            yield "[%d]" % (2 * i), key
            yield "[%d]" % (2 * i + 1), value


def _sequence_items(vardata, limit):
    """The element count of a Sequence VarData and its first `limit` elements
    as gdb values (0 and none for any other value or a null pointer)."""
    tag = int(vardata["type_"]) & 0xFFFF
    if tag != 0x3007:
        return 0, []
    concrete = _concrete(vardata["payload_"]["guts"])
    if concrete is None or concrete.type.strip_typedefs().tag != "qvd::VectorGuts":
        return 0, []
    return int(concrete["count_"]), _vector_items(concrete, limit)


def _ansi_text(vardata):
    """The raw text of an Ansi VarData, or None."""
    if int(vardata["type_"]) & 0xFFFF != 0x1005:
        return None
    concrete = _concrete(vardata["payload_"]["guts"])
    if concrete is None:
        return "" if int(vardata["payload_"]["guts"]) == 0 else None
    length = min(int(concrete["length_"]), TABLE_NAME_BYTES)
    data = _read_bytes(int(concrete["text_"]), length)
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("latin-1")


class VarDataTablePrinter:
    """A message table: its name, its columns and the cells of its data rows,
    each shown as [row].column."""

    def __init__(self, value):
        self.limit = _element_limit()
        row_count, self.rows = _sequence_items(value["rows"], self._plus_one(self.limit))
        self.data_rows = max(row_count - 1, 0)
        header_count, header = (_sequence_items(self.rows[0], self._plus_one(self.limit))
                                if self.rows else (0, []))
        self.column_count = max(header_count - 1, 0)
        self.name = _ansi_text(header[0]) if header else None
        self.columns = [_ansi_text(cell) or "" for cell in header[1:]]

    @staticmethod
    def _plus_one(limit):
        return None if limit is None else limit + 1

    def to_string(self):
        name = '""' if self.name is None else _quote(self.name, False)
        shown = self.columns[:TABLE_SUMMARY_COLUMNS]
        columns = ", ".join(shown)
        if len(shown) < self.column_count:
            columns += ", ..."
        return "VarDataTable %s columns (%s), %d data row%s" % (
            name, columns, self.data_rows, "" if self.data_rows == 1 else "s")

    def children(self):
        limit = self.limit
        produced = 0
        for r, row in enumerate(self.rows[1:]):
            for c, cell in enumerate(_sequence_items(row, self._plus_one(limit))[1][1:]):
                if limit is not None and produced >= limit:
                    return
                column = self.columns[c] if c < len(self.columns) else "#%d" % c
                yield "[%d].%s" % (r, column), cell
                produced += 1


# ---- Registration ------------------------------------------------------------


def _lookup(value):
    type_ = value.type.strip_typedefs()
    if type_.code != gdb.TYPE_CODE_STRUCT:
        return None
    tag = type_.tag
    if tag is None:
        return None
    if tag == "VarData":
        return VarDataPrinter(value)
    if tag == "AString":
        return AStringPrinter(value)
    if tag == "VarDataTable":
        return VarDataTablePrinter(value)
    if tag == "SIMapCell":
        return SIMapPrinter(value)
    if tag in GUTS_CLASSES:
        return GutsPrinter(GutsSummary(value))
    if tag in INTERFACES:
        if value.address is None:
            return None
        concrete = _concrete(value.address)
        if concrete is None:
            return UnknownGutsPrinter(value)
        return GutsPrinter(GutsSummary(concrete))
    return None


class QvdynamicPrinter(gdb.printing.PrettyPrinter):
    """Finds the printer of a qvdynamic type (listed by `info pretty-printer`
    as "qvdynamic")."""

    def __init__(self):
        super().__init__("qvdynamic")

    def __call__(self, value):
        if not self.enabled:
            return None
        return _lookup(value)


def register(objfile=None):
    """Adds the printers to `objfile` (the library's, when auto-loaded), or to
    every program gdb debugs; a second registration replaces the first."""
    gdb.printing.register_pretty_printer(objfile, QvdynamicPrinter(), replace=True)


if __name__ == "__main__":
    register()
