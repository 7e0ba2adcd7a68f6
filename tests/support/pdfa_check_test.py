#!/usr/bin/env python3
"""Shows that pdfa_check.py catches each clause: a PDF/A file the converter writes, and one
with text the text example writes, pass; a copy of one of them with one fault per clause
fails with exactly that clause among its findings.

Usage: /usr/bin/python3 pdfa_check_test.py PRESSGLINT TEXT_EXAMPLE
Faults are made in the file's bytes (offsets kept, for the clauses of the file structure) or
in qpdf's JSON of the file, written back with `qpdf --json-input` (with a line end before
every endstream, as PDF/A asks and qpdf leaves out unless told).
"""

import base64
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "pdfa_check.py")


def png(path, w=24, h=16):
    raw = b"".join(b"\x00" + b"".join(bytes([x * 10 % 256, y * 15 % 256, 90]) for x in range(w))
                   for y in range(h))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def check(path):
    r = subprocess.run([sys.executable, CHECKER, path], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


# --- faults in the bytes (same length, so every offset stays right) ---------------------------

def same_length(pattern, replace):
    def fault(data):
        m = re.search(pattern, data, re.S)
        assert m, pattern
        new = replace(m)
        assert len(new) == len(m.group(0)), (new, m.group(0))
        return data[:m.start()] + new + data[m.end():]
    return fault


def appended(tail):
    return lambda data: data + tail


# --- faults in the objects (qpdf's JSON) ---------------------------------------------------------

def objects(doc):
    return doc["qpdf"][1]


def find(doc, predicate):
    for key, obj in objects(doc).items():
        if key.startswith("obj:"):
            d = obj.get("value") if "value" in obj else obj.get("stream", {}).get("dict")
            if isinstance(d, dict) and predicate(d):
                return key, d
    raise AssertionError("no such object")


def catalog(doc):
    ref = objects(doc)["trailer"]["value"]["/Root"]
    return objects(doc)["obj:" + ref]["value"]


def first_page(doc):
    return find(doc, lambda d: d.get("/Type") == "/Page")[1]


def add_object(doc, value):
    header = doc["qpdf"][0]
    header["maxobjectid"] += 1
    ref = "%d 0 R" % header["maxobjectid"]
    objects(doc)["obj:" + ref] = {"value": value}
    return ref


def add_annot(doc, annot):
    page = first_page(doc)
    page.setdefault("/Annots", []).append(add_object(doc, annot))


def annot(**entries):
    a = {"/Type": "/Annot", "/Subtype": "/Text", "/Rect": [10, 10, 30, 30], "/F": 4}
    a.update({"/" + k: v for k, v in entries.items()})
    return a


def in_dict(predicate, change):
    def fault(doc):
        change(find(doc, predicate)[1])
    return fault


def metadata_data(doc, change):
    key = "obj:" + catalog(doc)["/Metadata"]
    stream = objects(doc)[key]["stream"]
    packet = base64.b64decode(stream["data"])
    stream["data"] = base64.b64encode(change(packet)).decode()


def xmp(pattern, replacement):
    return lambda doc: metadata_data(doc, lambda p: re.sub(pattern, replacement, p, count=1))


def page_content(data):
    def fault(doc):
        stream = objects(doc)["obj:" + first_page(doc)["/Contents"]]["stream"]
        stream["dict"].pop("/Filter", None)
        stream["dict"].pop("/DecodeParms", None)
        stream["data"] = base64.b64encode(data).decode()
    return fault


def cidset_emptied(doc):
    ref = find(doc, is_cid_descriptor)[1]["/CIDSet"]
    stream = objects(doc)["obj:" + ref]["stream"]
    stream["dict"].pop("/Filter", None)
    stream["data"] = base64.b64encode(b"\x80").decode()


def resources_gs(gs):
    def fault(doc):
        resources = find(doc, lambda d: "/ProcSet" in d)[1]
        resources["/ExtGState"] = {"/G1": gs}
    return fault


is_image = lambda d: d.get("/Subtype") == "/Image"
is_simple_font = lambda d: d.get("/Subtype") == "/TrueType"
is_cid_descriptor = lambda d: d.get("/Type") == "/FontDescriptor" and "/CIDSet" in d

BYTE_FAULTS = [
    ("6.1.2", "a header comment of ASCII",
     same_length(rb"(%PDF-1\.4\r\n%)(....)", lambda m: m.group(1) + b"abcd")),
    ("6.1.3", "data after %%EOF", appended(b"\r\nsomething more\r\n")),
    ("6.1.3", "no /ID", same_length(rb"/ID \[<[0-9A-F]+><[0-9A-F]+>\]",
                                    lambda m: b" " * len(m.group(0)))),
    ("6.1.4", "'xref' and two line ends", same_length(rb"xref\r\n0 ", lambda m: b"xref\n\n0 ")),
    ("6.1.7", "a stream /Length one short", same_length(
        rb"(/Subtype /XML\r\n/Length )(\d+)",
        lambda m: m.group(1) + str(int(m.group(2)) - 1).rjust(len(m.group(2))).encode())),
    ("6.1.10", "an LZW filter", same_length(rb"/FlateDecode", lambda m: b"/LZWDecode  ")),
    ("6.7.2", "a metadata stream with a filter", same_length(
        rb"/Subtype /XML", lambda m: b"/Filter /AHx ")),
    ("6.7.11", "pdfaid:part 2", same_length(rb"<pdfaid:part>1", lambda m: b"<pdfaid:part>2")),
    ("6.7.3", "an XMP title that is not Info's", same_length(
        rb"(<rdf:li xml:lang='x-default'>)T", lambda m: m.group(1) + b"X")),
    ("6.7.3", "an XMP date an hour off", same_length(
        rb"(<xmp:CreateDate>\d{4}-\d\d-\d\dT)(\d)", lambda m: m.group(1) +
        (b"1" if m.group(2) == b"0" else b"0"))),
]

JSON_FAULTS = [
    ("6.1.7", "a stream with /F", in_dict(is_image, lambda d: d.update({"/F": "u:data.bin"}))),
    ("6.1.11", "embedded files", lambda doc: catalog(doc).update(
        {"/Names": {"/EmbeddedFiles": {"/Names": []}}})),
    ("6.1.12", "a page of 2 x 2 units", lambda doc: first_page(doc).update(
        {"/MediaBox": [0, 0, 2, 2]})),
    ("6.1.12", "a real above 32767 in a content stream", page_content(b"q 40000.5 0 0 1 0 0 cm Q")),
    ("6.1.13", "optional content", lambda doc: catalog(doc).update(
        {"/OCProperties": {"/OCGs": [], "/D": {}}})),
    ("6.2.2", "an output profile that is not ICC", lambda doc: catalog(doc)["/OutputIntents"][0]
     .update({"/DestOutputProfile": catalog(doc)["/Metadata"]})),
    ("6.2.3.3", "device RGB without an output intent",
     lambda doc: catalog(doc).pop("/OutputIntents")),
    ("6.2.4", "an image with /Interpolate true",
     in_dict(is_image, lambda d: d.update({"/Interpolate": True}))),
    ("6.2.4", "an image with /Alternates", in_dict(is_image, lambda d: d.update(
        {"/Alternates": []}))),
    ("6.2.4", "an image with /OPI", in_dict(is_image, lambda d: d.update({"/OPI": {}}))),
    ("6.4", "an image with a soft mask", in_dict(is_image, lambda d: d.update(
        {"/SMask": d.get("/ColorSpace")}))),
    ("6.2.8", "a transfer function", resources_gs({"/TR": "/Identity"})),
    ("6.4", "a soft mask in a graphics state", resources_gs({"/SMask": {"/S": "/Alpha"}})),
    ("6.4", "a blend mode", resources_gs({"/BM": "/Multiply"})),
    ("6.4", "half opacity", resources_gs({"/ca": 0.5})),
    ("6.4", "a transparency group", lambda doc: first_page(doc).update(
        {"/Group": {"/S": "/Transparency"}})),
    ("6.5.2", "a file attachment annotation", lambda doc: add_annot(
        doc, annot(Subtype="/FileAttachment"))),
    ("6.5.2", "a polygon annotation", lambda doc: add_annot(doc, annot(Subtype="/Polygon"))),
    ("6.5.3", "an annotation not printed", lambda doc: add_annot(doc, annot(F=0))),
    ("6.5.3", "a hidden annotation", lambda doc: add_annot(doc, annot(F=6))),
    ("6.5.3", "an appearance with /D", lambda doc: add_annot(doc, annot(AP={"/D": None}))),
    ("6.5.3", "an annotation of half opacity", lambda doc: add_annot(doc, annot(CA=0.5))),
    ("6.6.1", "a JavaScript action", lambda doc: add_annot(doc, annot(
        Subtype="/Link", A={"/S": "/JavaScript", "/JS": "u:app.alert(1)"}))),
    ("6.6.1", "a Launch action", lambda doc: add_annot(doc, annot(
        Subtype="/Link", A={"/S": "/Launch", "/F": "u:x.exe"}))),
    ("6.6.1", "a named action of no page", lambda doc: add_annot(doc, annot(
        Subtype="/Link", A={"/S": "/Named", "/N": "/Print"}))),
    ("6.6.1", "a ResetForm action in a chain", lambda doc: add_annot(doc, annot(
        Subtype="/Link", A={"/S": "/URI", "/URI": "u:https://example.org",
                            "/Next": {"/S": "/ResetForm"}}))),
    ("6.6.2", "/AA in the catalog", lambda doc: catalog(doc).update(
        {"/AA": {"/WC": {"/S": "/JavaScript", "/JS": "u:1"}}})),
    ("6.9", "NeedAppearances true", lambda doc: catalog(doc).update(
        {"/AcroForm": {"/Fields": [], "/NeedAppearances": True}})),
    ("6.9", "a widget with /AA", lambda doc: add_annot(doc, annot(
        Subtype="/Widget", AP={"/N": catalog(doc)["/Metadata"]}, AA={}))),
    ("6.5.3", "a widget without an appearance", lambda doc: add_annot(
        doc, annot(Subtype="/Widget"))),
    ("6.7.2", "no metadata", lambda doc: catalog(doc).pop("/Metadata")),
    ("6.7.5", "a packet header with bytes", xmp(rb"id='W5M0MpCehiHzreSzNTczkc9d'",
                                                b"id='W5M0MpCehiHzreSzNTczkc9d' bytes='100'")),
    ("6.7.3", "metadata that libxml2 cannot parse", xmp(rb"</dc:title>", b"</dc:titel>")),
    ("6.7.8", "a namespace without an extension schema", xmp(
        rb"</rdf:RDF>", b"<rdf:Description rdf:about='' xmlns:my='http://example.org/my/'>"
                        b"<my:Thing>1</my:Thing></rdf:Description></rdf:RDF>")),
]

FONT_FAULTS = [
    ("6.3.4", "a font not embedded", in_dict(
        lambda d: d.get("/Type") == "/FontDescriptor" and "/FontFile2" in d,
        lambda d: d.pop("/FontFile2"))),
    ("6.3.5", "a subset CID font without /CIDSet", in_dict(is_cid_descriptor,
                                                          lambda d: d.pop("/CIDSet"))),
    ("6.3.5", "a /CIDSet without the CIDs shown", cidset_emptied),
    ("6.3.6", "a width that is not the program's", in_dict(
        is_simple_font, lambda d: d.update({"/Widths": [w + 100 for w in d["/Widths"]]}))),
    ("6.3.6", "/Widths shorter than FirstChar..LastChar", in_dict(
        is_simple_font, lambda d: d.update({"/Widths": d["/Widths"][:-1]}))),
    ("6.3.7", "a non-symbolic TrueType font without an encoding", in_dict(
        is_simple_font, lambda d: d.pop("/Encoding"))),
]


def main():
    pressglint, text_example = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        image = os.path.join(work, "in.png")
        png(image)
        base = os.path.join(work, "base.pdf")
        subprocess.run([pressglint, "-q", "--pdfa", "--title", "Title", "--author", "A",
                        "--thumbnails", image, base], check=True)
        fonts = os.path.join(work, "fonts.pdf")
        subprocess.run([text_example, fonts, "--pdfa"], check=True, capture_output=True)
        for name in (base, fonts):
            rc, said = check(name)
            if rc != 0:
                failures.append("the unchanged file %s fails:\n%s" % (name, said))

        def expect(clause, what, path):
            rc, said = check(path)
            if rc != 1 or not any(line.startswith(clause + ":") for line in said.splitlines()):
                failures.append("%s (%s) is not caught; the checker said (%d):\n%s" %
                                (what, clause, rc, said))

        with open(base, "rb") as f:
            data = f.read()
        for i, (clause, what, fault) in enumerate(BYTE_FAULTS):
            path = os.path.join(work, "bytes%d.pdf" % i)
            with open(path, "wb") as f:
                f.write(fault(data))
            expect(clause, what, path)

        def json_faults(source, faults, prefix):
            js = os.path.join(work, prefix + ".json")
            subprocess.run(["qpdf", "--json-output", source, js], check=True)
            with open(js) as f:
                original = f.read()
            # Written back unchanged, the file still passes: the faults are the only change.
            same = os.path.join(work, prefix + "-same.pdf")
            subprocess.run(["qpdf", "--newline-before-endstream", "--json-input", js, same],
                           check=True)
            rc, said = check(same)
            if rc != 0:
                failures.append("%s written back by qpdf fails:\n%s" % (source, said))
            for i, (clause, what, fault) in enumerate(faults):
                doc = json.loads(original)
                fault(doc)
                changed = os.path.join(work, "%s%d.json" % (prefix, i))
                with open(changed, "w") as f:
                    json.dump(doc, f)
                path = os.path.join(work, "%s%d.pdf" % (prefix, i))
                r = subprocess.run(["qpdf", "--newline-before-endstream", "--json-input", changed,
                                    path], capture_output=True, text=True)
                if r.returncode not in (0, 3):
                    failures.append("qpdf cannot write the fixture of %s: %s" % (what, r.stderr))
                    continue
                expect(clause, what, path)

        json_faults(base, JSON_FAULTS, "objects")
        json_faults(fonts, FONT_FAULTS, "fonts")
    for f in failures:
        print(f)
    total = len(BYTE_FAULTS) + len(JSON_FAULTS) + len(FONT_FAULTS)
    print("%d faults, %d not caught or not shown" % (total, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
