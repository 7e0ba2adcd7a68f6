#!/usr/bin/env python3
"""Checks a PDF file against ISO 19005-1 (PDF/A-1), level B, clause by clause.

Usage: pdfa_check.py [--readers] FILE.pdf
Prints one line per finding ("6.1.3: ...") and exits 1 when there is any, 0 when the file
conforms as far as these checks see, 2 when the file cannot be read at all. With --readers
the file must also pass `qpdf --check`, draw in mupdf, poppler and Ghostscript without a word
on stderr, and open in pdf.js (tests/node/open.mjs, where its node_modules are installed)
without warnings and with the XMP values pdf.js reads equal to the information dictionary's.

The object graph comes from `qpdf --json` (qpdf reads the file, so the checks of the file's
own bytes -- header, trailer, cross-reference table, stream lengths -- read the bytes
themselves); stream data from `qpdf --show-object`; the XMP packet is parsed by libxml2
(`xmllint`) and by Python's XML parser, its values compared with the information dictionary.
Font widths are compared with the embedded programs through fontTools (run it with Debian's
/usr/bin/python3, which has python3-fonttools).
"""

import io
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

try:
    from fontTools.ttLib import TTFont
except ImportError:  # Debian's python3-fonttools (scripts/install-deps), for /usr/bin/python3
    sys.exit("pdfa_check.py: fontTools is missing; run it with /usr/bin/python3")

# Annotation types of PDF 1.4, less those 6.5.2 forbids (FileAttachment, Sound, Movie).
ANNOTATION_TYPES = {
    "/Text", "/Link", "/FreeText", "/Line", "/Square", "/Circle", "/Highlight", "/Underline",
    "/Squiggly", "/StrikeOut", "/Stamp", "/Ink", "/Popup", "/Widget", "/PrinterMark",
    "/TrapNet",
}
FORBIDDEN_ACTIONS = {"/Launch", "/Sound", "/Movie", "/ResetForm", "/ImportData",
                     "/JavaScript", "/Hide", "/SetState", "/NoOp"}
NAMED_ACTIONS = {"/NextPage", "/PrevPage", "/FirstPage", "/LastPage"}
RENDERING_INTENTS = {"/RelativeColorimetric", "/AbsoluteColorimetric", "/Perceptual",
                     "/Saturation"}
# Namespaces of the schemas XMP predefines (6.7.8); any other needs an extension schema.
PREDEFINED_NAMESPACES = {
    "http://purl.org/dc/elements/1.1/", "http://ns.adobe.com/xap/1.0/",
    "http://ns.adobe.com/xap/1.0/rights/", "http://ns.adobe.com/xap/1.0/mm/",
    "http://ns.adobe.com/xap/1.0/bj/", "http://ns.adobe.com/xap/1.0/t/pg/",
    "http://ns.adobe.com/pdf/1.3/", "http://ns.adobe.com/photoshop/1.0/",
    "http://ns.adobe.com/tiff/1.0/", "http://ns.adobe.com/exif/1.0/",
    "http://ns.adobe.com/exif/1.0/aux/", "http://ns.adobe.com/camera-raw-settings/1.0/",
    "http://www.aiim.org/pdfa/ns/id/", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#",
    "http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "http://ns.adobe.com/xap/1.0/sType/Version#",
}
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


class Pdf:
    """The file's bytes and its objects as qpdf's JSON gives them."""

    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        r = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-stream-data=none", path],
                           capture_output=True)
        if r.returncode not in (0, 3):
            raise RuntimeError("qpdf cannot read the file: " + r.stderr.decode(errors="replace"))
        doc = json.loads(r.stdout)["qpdf"][1]
        self.trailer = doc["trailer"]["value"]
        self.objects = {}
        self.streams = set()
        for key, obj in doc.items():
            m = re.match(r"obj:(\d+) (\d+) R", key)
            if not m:
                continue
            ref = m.group(1) + " " + m.group(2) + " R"
            if "stream" in obj:
                self.objects[ref] = obj["stream"]["dict"]
                self.streams.add(ref)
            else:
                self.objects[ref] = obj.get("value")

    def get(self, value):
        """Follows a reference."""
        seen = 0
        while isinstance(value, str) and re.fullmatch(r"\d+ \d+ R", value) and seen < 32:
            value = self.objects.get(value)
            seen += 1
        return value

    def stream_data(self, ref, filtered=True):
        num = ref.split()[0]
        mode = "--filtered-stream-data" if filtered else "--raw-stream-data"
        r = subprocess.run(["qpdf", "--show-object=" + num, mode, self.path],
                           capture_output=True)
        return r.stdout

    def catalog(self):
        return self.get(self.trailer.get("/Root")) or {}

    def tree(self, roots, children):
        """(reference, object) of every node under `roots`, each once; `children(node)` gives
        a node's children in order."""
        stack = list(reversed(roots))
        seen = set()
        while stack:
            ref = stack.pop()
            if ref is None or ref in seen:
                continue
            seen.add(ref)
            node = self.get(ref) or {}
            yield ref, node
            stack.extend(reversed(children(node)))

    def pages(self):
        return [(ref, node) for ref, node in
                self.tree([self.catalog().get("/Pages")],
                          lambda n: self.get(n.get("/Kids")) or [] if n.get("/Type") == "/Pages"
                          else [])
                if node.get("/Type") != "/Pages"]


def text(value):
    """A PDF string from qpdf's JSON ("u:..." or "b:hex") as Python text."""
    if not isinstance(value, str):
        return None
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        raw = bytes.fromhex(value[2:])
        if raw.startswith(b"\xfe\xff"):
            return raw[2:].decode("utf-16-be", errors="replace")
        return raw.decode("latin-1")
    return value


class Checker:
    def __init__(self, pdf):
        self.pdf = pdf
        self.findings = []
        self.intent_space = None  # "RGB ", "CMYK", "GRAY" of the output intent's profile

    def fail(self, clause, message):
        self.findings.append(clause + ": " + message)

    # --- 6.1 file structure ---------------------------------------------------------------

    def file_structure(self):
        d = self.pdf.data
        m = re.match(rb"%PDF-1\.[0-7](\r\n|\r|\n)%(.{4})", d, re.S)
        if not m:
            self.fail("6.1.2", "the header is not %PDF-1.n followed by a comment line")
        elif not all(b > 127 for b in m.group(2)):
            self.fail("6.1.2", "the comment after the header has not four bytes above 127")
        end = d.rfind(b"%%EOF")
        if end < 0:
            self.fail("6.1.3", "no %%EOF")
        elif d[end + 5:] not in (b"", b"\r", b"\n", b"\r\n"):
            self.fail("6.1.3", "data after the last %%EOF")
        if "/ID" not in self.pdf.trailer:
            self.fail("6.1.3", "the trailer has no /ID")
        if "/Encrypt" in self.pdf.trailer:
            self.fail("6.1.3", "the trailer has /Encrypt")
        m = re.search(rb"startxref\s+(\d+)\s+%%EOF\s*$", d)
        if not m:
            self.fail("6.1.4", "no startxref before the last %%EOF")
        else:
            at = int(m.group(1))
            if not re.match(rb"xref(\r\n|\r|\n)\d+ \d+(\r\n|\r|\n)", d[at:at + 40]):
                self.fail("6.1.4", "the cross-reference section at startxref is not 'xref', one "
                                   "end of line, and a subsection header of one space")
        self.streams()
        for ref, obj in self.pdf.objects.items():
            if ref in self.pdf.streams:
                for key in ("/F", "/FFilter", "/FDecodeParms"):
                    if key in obj:
                        self.fail("6.1.7", ref + " is a stream with " + key)
                filters = obj.get("/Filter")
                filters = filters if isinstance(filters, list) else [filters]
                if "/LZWDecode" in filters:
                    self.fail("6.1.10", ref + " uses LZWDecode")
        names = self.pdf.get(self.pdf.catalog().get("/Names")) or {}
        if "/EmbeddedFiles" in names:
            self.fail("6.1.11", "the catalog's name dictionary has /EmbeddedFiles")
        if "/JavaScript" in names:
            self.fail("6.6.1", "the catalog's name dictionary has /JavaScript")
        if "/OCProperties" in self.pdf.catalog():
            self.fail("6.1.13", "the catalog has /OCProperties")
        self.limits()

    def streams(self):
        """6.1.7: stream keyword and its end of line, /Length equal to the bytes there are."""
        d = self.pdf.data
        for m in re.finditer(rb"(\d+) (\d+) obj\b", d):
            ref = m.group(1).decode() + " " + m.group(2).decode() + " R"
            if ref not in self.pdf.streams:
                continue
            start = d.find(b"stream", m.end())
            if start < 0:
                continue
            eol = d[start + 6:start + 8]
            if eol.startswith(b"\r\n"):
                data = start + 8
            elif eol.startswith(b"\n"):
                data = start + 7
            else:
                self.fail("6.1.7", ref + ": 'stream' is not followed by CR LF or LF")
                continue
            length = self.pdf.get(self.pdf.objects[ref].get("/Length"))
            if not isinstance(length, int):
                continue
            after = d[data + length:data + length + 12]
            if not re.match(rb"(\r\n|\r|\n)endstream", after):
                self.fail("6.1.7", ref + ": /Length " + str(length) +
                          " does not end at an end of line before endstream")

    def limits(self):
        """6.1.12: the implementation limits of PDF 1.4."""
        def walk(value, where):
            if isinstance(value, bool) or value is None:
                return
            if isinstance(value, int):
                if abs(value) > 2 ** 31 - 1:
                    self.fail("6.1.12", where + ": integer " + str(value) + " out of range")
            elif isinstance(value, float):
                if abs(value) > 32767:
                    self.fail("6.1.12", where + ": real " + str(value) + " above 32767")
            elif isinstance(value, str):
                if value.startswith("/") and len(value.encode()) - 1 > 127:
                    self.fail("6.1.12", where + ": a name longer than 127 bytes")
                elif value.startswith("b:") and len(value) // 2 - 1 > 65535:
                    self.fail("6.1.12", where + ": a string longer than 65535 bytes")
                elif value.startswith("u:") and len(value[2:].encode("utf-16-be")) > 65535:
                    self.fail("6.1.12", where + ": a string longer than 65535 bytes")
            elif isinstance(value, list):
                if len(value) > 8191:
                    self.fail("6.1.12", where + ": an array of more than 8191 elements")
                for v in value:
                    walk(v, where)
            elif isinstance(value, dict):
                if len(value) > 4095:
                    self.fail("6.1.12", where + ": a dictionary of more than 4095 entries")
                for v in value.values():
                    walk(v, where)
        for ref, obj in self.pdf.objects.items():
            walk(obj, ref)
        if len(self.pdf.objects) > 8388607:
            self.fail("6.1.12", "more than 8388607 indirect objects")
        for ref, page in self.pdf.pages():
            box = self.inherited(page, "/MediaBox")
            if isinstance(box, list) and len(box) == 4:
                w, h = abs(box[2] - box[0]), abs(box[3] - box[1])
                if not (3 <= w <= 14400 and 3 <= h <= 14400):
                    self.fail("6.1.12", ref + ": page of %g x %g units" % (w, h))

    def inherited(self, page, key):
        node, depth = page, 0
        while node is not None and depth < 64:
            if key in node:
                return self.pdf.get(node[key])
            node = self.pdf.get(node.get("/Parent"))
            depth += 1
        return None

    # --- 6.2 graphics ---------------------------------------------------------------------

    def output_intent(self):
        intents = self.pdf.get(self.pdf.catalog().get("/OutputIntents")) or []
        profiles = set()
        for intent in intents:
            intent = self.pdf.get(intent) or {}
            if intent.get("/S") != "/GTS_PDFA1":
                continue
            ref = intent.get("/DestOutputProfile")
            if ref is None:
                self.fail("6.2.2", "a GTS_PDFA1 output intent without /DestOutputProfile")
                continue
            profiles.add(ref)
            icc = self.pdf.stream_data(ref)
            if len(icc) < 128 or icc[36:40] != b"acsp":
                self.fail("6.2.2", "the output intent's profile is not an ICC profile")
                continue
            if icc[8] >= 4:
                self.fail("6.2.2", "the output intent's profile is of ICC version %d" % icc[8])
            if icc[12:16] not in (b"mntr", b"prtr"):
                self.fail("6.2.2", "the output intent's profile is of class " +
                          icc[12:16].decode("latin-1"))
            self.intent_space = icc[16:20].decode("latin-1")
            if "/OutputConditionIdentifier" not in intent:
                self.fail("6.2.2", "the output intent has no /OutputConditionIdentifier")
        if len(profiles) > 1:
            self.fail("6.2.2", "output intents with different profiles")

    def color_space(self, space, where, seen=None):
        space = self.pdf.get(space)
        if isinstance(space, str):
            family, rest = space, []
        elif isinstance(space, list) and space:
            family, rest = self.pdf.get(space[0]), space[1:]
        else:
            return
        if family in ("/DeviceRGB", "/RGB") and self.intent_space != "RGB ":
            self.fail("6.2.3.3", where + ": DeviceRGB without an RGB output intent")
        elif family in ("/DeviceCMYK", "/CMYK") and self.intent_space != "CMYK":
            self.fail("6.2.3.3", where + ": DeviceCMYK without a CMYK output intent")
        elif family in ("/DeviceGray", "/G") and self.intent_space is None:
            self.fail("6.2.3.3", where + ": DeviceGray without an output intent")
        elif family == "/ICCBased" and rest:
            icc = self.pdf.stream_data(rest[0])
            if len(icc) < 128 or icc[8] >= 4:
                self.fail("6.2.3.2", where + ": an ICC profile of version 4 or later")
            alternate = (self.pdf.get(rest[0]) or {}).get("/Alternate")
            if alternate is not None and alternate != "/DeviceRGB" and alternate != "/DeviceGray":
                pass  # the alternate is not used while the profile is valid
        elif family in ("/Indexed", "/I") and rest:
            self.color_space(rest[0], where)
        elif family in ("/Separation", "/DeviceN") and len(rest) >= 2:
            self.color_space(rest[1], where)
        elif family == "/Pattern" and rest:
            self.color_space(rest[0], where)

    def resources(self, resources, where, visited):
        resources = self.pdf.get(resources) or {}
        for name, space in (self.pdf.get(resources.get("/ColorSpace")) or {}).items():
            self.color_space(space, where + " colour space " + name)
        for name, gs in (self.pdf.get(resources.get("/ExtGState")) or {}).items():
            self.graphics_state(self.pdf.get(gs) or {}, where + " " + name)
        for name, font in (self.pdf.get(resources.get("/Font")) or {}).items():
            if font not in visited:
                visited.add(font)
                self.font(font, self.pdf.get(font) or {})
        for name, ref in (self.pdf.get(resources.get("/XObject")) or {}).items():
            if ref in visited:
                continue
            visited.add(ref)
            self.xobject(ref, self.pdf.get(ref) or {}, visited)
        for name, ref in (self.pdf.get(resources.get("/Pattern")) or {}).items():
            if ref in visited:
                continue
            visited.add(ref)
            pattern = self.pdf.get(ref) or {}
            self.resources(pattern.get("/Resources"), "pattern " + ref, visited)
            if ref in self.pdf.streams:
                self.content(ref, "pattern " + ref)

    def graphics_state(self, gs, where):
        if "/TR" in gs:
            self.fail("6.2.8", where + ": /TR in a graphics state")
        if gs.get("/TR2", "/Default") != "/Default":
            self.fail("6.2.8", where + ": /TR2 other than /Default")
        if gs.get("/SMask", "/None") != "/None":
            self.fail("6.4", where + ": /SMask other than /None")
        bm = gs.get("/BM", "/Normal")
        bm = bm if isinstance(bm, list) else [bm]
        if any(b not in ("/Normal", "/Compatible") for b in bm):
            self.fail("6.4", where + ": blend mode " + str(bm))
        for key in ("/CA", "/ca"):
            if key in gs and gs[key] != 1:
                self.fail("6.4", where + ": " + key + " " + str(gs[key]))
        if "/RI" in gs and gs["/RI"] not in RENDERING_INTENTS:
            self.fail("6.2.9", where + ": rendering intent " + gs["/RI"])

    def xobject(self, ref, x, visited):
        where = "XObject " + ref
        subtype = x.get("/Subtype")
        if subtype == "/Image":
            for key in ("/Alternates", "/OPI"):
                if key in x:
                    self.fail("6.2.4", where + " has " + key)
            if x.get("/Interpolate") is True:
                self.fail("6.2.4", where + " has /Interpolate true")
            if "/SMask" in x:
                self.fail("6.4", where + " has /SMask")
            if "/Intent" in x and x["/Intent"] not in RENDERING_INTENTS:
                self.fail("6.2.9", where + ": rendering intent " + str(x["/Intent"]))
            if not x.get("/ImageMask") and "/ColorSpace" in x:
                self.color_space(x["/ColorSpace"], where)
            filters = x.get("/Filter")
            filters = filters if isinstance(filters, list) else [filters]
            if "/JPXDecode" in filters:
                self.fail("6.1.10", where + " uses JPXDecode")
        elif subtype == "/Form":
            if "/OPI" in x:
                self.fail("6.2.5", where + " has /OPI")
            if "/Ref" in x:
                self.fail("6.2.6", where + " is a reference XObject")
            if "/PS" in x or x.get("/Subtype2") == "/PS":
                self.fail("6.2.5", where + " is a PostScript form")
            group = self.pdf.get(x.get("/Group")) or {}
            if group.get("/S") == "/Transparency":
                self.fail("6.4", where + " is a transparency group")
            self.resources(x.get("/Resources"), where, visited)
            self.content(ref, where)
        elif subtype == "/PS":
            self.fail("6.2.7", where + " is a PostScript XObject")

    def content(self, ref, where):
        """Operators of a content stream: colours of device spaces, PostScript, intents."""
        data = self.pdf.stream_data(ref)
        # Strings, inline image data and comments are not operators.
        data = re.sub(rb"\((?:\\.|[^\\)])*\)", b"()", data, flags=re.S)
        data = re.sub(rb"\bID\b.*?\bEI\b", b"", data, flags=re.S)
        data = re.sub(rb"<(?!<)[0-9A-Fa-f\s]*>", b"<>", data)
        for number in re.findall(rb"(?<![A-Za-z0-9#/.])[-+]?(?:\d+\.\d*|\.\d+|\d+)", data):
            value = float(number)
            if (b"." in number and abs(value) > 32767) or abs(value) > 2 ** 31 - 1:
                self.fail("6.1.12", where + ": the number " + number.decode() +
                          " in a content stream is out of range")
                break
        tokens = re.findall(rb"/[^\s/\[\]()<>{}%]+|[A-Za-z'\"*]+", data)
        for i, t in enumerate(tokens):
            if t in (b"k", b"K") and self.intent_space != "CMYK":
                self.fail("6.2.3.3", where + ": DeviceCMYK colour (" + t.decode() + ")")
            elif t in (b"rg", b"RG") and self.intent_space != "RGB ":
                self.fail("6.2.3.3", where + ": DeviceRGB colour without an RGB output intent")
            elif t == b"PS":
                self.fail("6.2.10", where + ": the PS operator")
            elif t == b"ri" and i > 0 and tokens[i - 1].decode() not in RENDERING_INTENTS:
                self.fail("6.2.9", where + ": rendering intent " + tokens[i - 1].decode())
            elif t in (b"cs", b"CS") and i > 0:
                name = tokens[i - 1].decode()
                if name in ("/DeviceCMYK",) and self.intent_space != "CMYK":
                    self.fail("6.2.3.3", where + ": DeviceCMYK colour space")

    def graphics(self):
        visited = set()
        for ref, page in self.pdf.pages():
            where = "page " + ref
            group = self.pdf.get(page.get("/Group")) or {}
            if group.get("/S") == "/Transparency":
                self.fail("6.4", where + " has a transparency group")
            self.resources(self.inherited(page, "/Resources"), where, visited)
            contents = page.get("/Contents")
            contents = contents if isinstance(contents, list) else [contents]
            for c in contents:
                if c is not None:
                    self.content(c, where)
            for annot in self.pdf.get(page.get("/Annots")) or []:
                a = self.pdf.get(annot) or {}
                for state in (self.pdf.get(a.get("/AP")) or {}).values():
                    state = state if isinstance(state, dict) else {"": state}
                    for s in (state.values() if not (isinstance(state, str)) else [state]):
                        if isinstance(s, str) and s not in visited:
                            visited.add(s)
                            self.xobject(s, self.pdf.get(s) or {}, visited)

    # --- 6.3 fonts -------------------------------------------------------------------------

    def font(self, ref, font):
        where = "font " + ref + " " + str(font.get("/BaseFont"))
        subtype = font.get("/Subtype")
        if subtype == "/Type3":
            self.resources(font.get("/Resources"), where, set())
            return
        if subtype == "/Type0":
            for d in self.pdf.get(font.get("/DescendantFonts")) or []:
                self.font_program(d, self.pdf.get(d) or {}, where, cid=True)
            return
        self.font_program(ref, font, where, cid=False)

    def font_program(self, ref, font, where, cid):
        descriptor = self.pdf.get(font.get("/FontDescriptor"))
        if not isinstance(descriptor, dict):
            self.fail("6.3.4", where + " has no font descriptor")
            return
        files = [k for k in ("/FontFile", "/FontFile2", "/FontFile3") if k in descriptor]
        if not files:
            self.fail("6.3.4", where + " is not embedded")
            return
        name = str(font.get("/BaseFont", ""))
        subset = re.match(r"/[A-Z]{6}\+", name) is not None
        if subset and cid and "/CIDSet" not in descriptor:
            self.fail("6.3.5", where + ": a subset CID font without /CIDSet")
        if subset and files[0] == "/FontFile" and "/CharSet" not in descriptor:
            self.fail("6.3.5", where + ": a subset Type 1 font without /CharSet")
        subtype = font.get("/Subtype")
        flags = descriptor.get("/Flags", 0)
        if subtype == "/TrueType":
            symbolic = bool(flags & 4)
            encoding = font.get("/Encoding")
            if symbolic and encoding is not None:
                self.fail("6.3.7", where + ": a symbolic TrueType font with /Encoding")
            if not symbolic and encoding not in ("/MacRomanEncoding", "/WinAnsiEncoding"):
                self.fail("6.3.7", where + ": a non-symbolic TrueType font without "
                                           "MacRoman or WinAnsi encoding")
        if not cid and subtype in ("/TrueType", "/Type1", "/MMType1"):
            widths = self.pdf.get(font.get("/Widths"))
            first, last = font.get("/FirstChar"), font.get("/LastChar")
            if not isinstance(widths, list) or not isinstance(first, int) or \
                    len(widths) != last - first + 1:
                self.fail("6.3.6", where + ": /Widths does not cover FirstChar..LastChar")
        self.widths_agree(font, descriptor, files[0], where, cid)

    def widths_agree(self, font, descriptor, key, where, cid):
        """6.3.6: the widths of the dictionary are those of the embedded program."""
        if key != "/FontFile2":
            return
        program = self.pdf.stream_data(descriptor[key])
        try:
            tt = TTFont(io.BytesIO(program))
            upem = tt["head"].unitsPerEm
            hmtx = tt["hmtx"].metrics
            order = tt.getGlyphOrder()
        except Exception as e:  # a program fontTools cannot read is no TrueType font
            self.fail("6.3.4", where + ": the embedded program cannot be read (%s)" % e)
            return

        def advance(gid):
            if gid >= len(order):
                return None
            return hmtx[order[gid]][0] * 1000.0 / upem

        if cid:
            w = self.pdf.get(font.get("/W")) or []
            dw = font.get("/DW", 1000)
            given = {}
            i = 0
            while i < len(w):
                start = w[i]
                nxt = self.pdf.get(w[i + 1]) if i + 1 < len(w) else None
                if isinstance(nxt, list):
                    for k, v in enumerate(nxt):
                        given[start + k] = v
                    i += 2
                else:
                    for c in range(start, nxt + 1):
                        given[c] = w[i + 2]
                    i += 3
            mapping = self.pdf.get(font.get("/CIDToGIDMap", "/Identity"))
            gid_of = (lambda c: c)
            if mapping != "/Identity" and font.get("/CIDToGIDMap") in self.pdf.streams:
                table = self.pdf.stream_data(font["/CIDToGIDMap"])
                gid_of = (lambda c: table[2 * c] << 8 | table[2 * c + 1]
                          if 2 * c + 1 < len(table) else 0)
            cidset = descriptor.get("/CIDSet")
            if cidset is not None:
                bits = self.pdf.stream_data(cidset)
                missing = [c for c in given if c // 8 >= len(bits) or
                           not bits[c // 8] & (0x80 >> (c % 8))]
                if missing:
                    self.fail("6.3.5", where + ": /CIDSet leaves out CID %d, which the font "
                                               "shows" % missing[0])
            for cid_, width in given.items():
                gid = gid_of(cid_)
                a = advance(gid)
                if a is not None and abs(a - width) > 1 and hmtx[order[gid]][0] != 0:
                    self.fail("6.3.6", where + ": CID %d (glyph %d) has width %g, the program %g"
                              % (cid_, gid, width, a))
                    return
            del dw
            return
        cmap = tt.getBestCmap() or {}
        first = font.get("/FirstChar", 0)
        widths = self.pdf.get(font.get("/Widths")) or []
        for k, width in enumerate(widths):
            code = first + k
            try:
                ch = bytes([code]).decode("cp1252")
            except (UnicodeDecodeError, ValueError):
                continue
            glyph = cmap.get(ord(ch))
            if glyph is None or glyph not in tt["hmtx"].metrics:
                continue
            a = hmtx[glyph][0] * 1000.0 / upem
            if hmtx[glyph][0] != 0 and abs(a - width) > 1:
                self.fail("6.3.6", where + ": code %d has width %g, the program %g" %
                          (code, width, a))
                return

    # --- 6.5 annotations, 6.6 actions, 6.9 forms -------------------------------------------

    def action(self, action, where, depth=0):
        action = self.pdf.get(action)
        if not isinstance(action, dict) or depth > 16:
            return
        s = action.get("/S")
        if s in FORBIDDEN_ACTIONS:
            self.fail("6.6.1", where + ": a " + s[1:] + " action")
        if s == "/Named" and action.get("/N") not in NAMED_ACTIONS:
            self.fail("6.6.1", where + ": the named action " + str(action.get("/N")))
        nxt = self.pdf.get(action.get("/Next"))
        for n in (nxt if isinstance(nxt, list) else [nxt] if nxt else []):
            self.action(n, where, depth + 1)

    def annotations(self):
        for ref, page in self.pdf.pages():
            if "/AA" in page:
                for a in (self.pdf.get(page["/AA"]) or {}).values():
                    self.action(a, "page " + ref + " /AA")
            for annot in self.pdf.get(page.get("/Annots")) or []:
                a = self.pdf.get(annot) or {}
                where = "annotation " + str(annot)
                subtype = a.get("/Subtype")
                if subtype not in ANNOTATION_TYPES:
                    self.fail("6.5.2", where + ": type " + str(subtype))
                if a.get("/CA", 1) != 1:
                    self.fail("6.5.3", where + ": /CA " + str(a.get("/CA")))
                flags = a.get("/F")
                if subtype != "/Popup":
                    if not isinstance(flags, int) or not flags & 4:
                        self.fail("6.5.3", where + ": the Print flag is not set")
                    elif flags & (1 | 2 | 32 | 256):
                        self.fail("6.5.3", where + ": Invisible, Hidden, NoView or "
                                                   "ToggleNoView is set")
                if ("/C" in a or "/IC" in a) and self.intent_space != "RGB ":
                    self.fail("6.5.3", where + ": /C or /IC without an RGB output intent")
                ap = self.pdf.get(a.get("/AP"))
                if ap is not None and set(ap) != {"/N"}:
                    self.fail("6.5.3", where + ": the appearance dictionary holds " +
                              " ".join(sorted(ap)))
                rect = self.pdf.get(a.get("/Rect")) or [0, 0, 0, 0]
                area = isinstance(rect, list) and len(rect) == 4 and \
                    rect[0] != rect[2] and rect[1] != rect[3]
                if subtype == "/Widget" and area and ap is None:
                    self.fail("6.5.3", where + ": a widget without an appearance")
                if subtype == "/Widget" and "/AA" in a:
                    self.fail("6.9", where + ": a widget with /AA")
                self.action(a.get("/A"), where)
        catalog = self.pdf.catalog()
        if "/AA" in catalog:
            self.fail("6.6.2", "the catalog has /AA")
        self.action(catalog.get("/OpenAction"), "the catalog's /OpenAction")
        for item in self.outline_items():
            self.action(item.get("/A"), "an outline item")
        form = self.pdf.get(catalog.get("/AcroForm"))
        if isinstance(form, dict):
            if form.get("/NeedAppearances") is True:
                self.fail("6.9", "the form's /NeedAppearances is true")
            if "/XFA" in form:
                self.fail("6.9", "the form has /XFA")
            fields = self.pdf.get(form.get("/Fields")) or []
            for ref, field in self.pdf.tree(fields, lambda n: self.pdf.get(n.get("/Kids")) or []):
                if "/AA" in field:
                    self.fail("6.9", "field " + str(ref) + " has /AA")
                self.action(field.get("/A"), "field " + str(ref))

    def outline_items(self):
        outlines = self.pdf.get(self.pdf.catalog().get("/Outlines")) or {}
        for _, item in self.pdf.tree([outlines.get("/First")],
                                     lambda n: [n.get("/First"), n.get("/Next")]):
            yield item

    # --- 6.7 metadata ----------------------------------------------------------------------

    def metadata(self):
        catalog = self.pdf.catalog()
        ref = catalog.get("/Metadata")
        if ref is None:
            self.fail("6.7.2", "the catalog has no /Metadata")
            return
        dictionary = self.pdf.get(ref) or {}
        if "/Filter" in dictionary:
            self.fail("6.7.2", "the metadata stream has /Filter")
        packet = self.pdf.stream_data(ref, filtered=False)
        header = re.search(rb"<\?xpacket\s+begin=(['\"]).*?\1\s+id=(['\"])W5M0MpCehiHzreSzNTczkc9d"
                           rb"\2\s*\?>", packet, re.S)
        if not header:
            self.fail("6.7.5", "the packet header is missing or malformed")
        else:
            head = packet[header.start():header.end()]
            if b"bytes=" in head or b"encoding=" in head:
                self.fail("6.7.5", "the packet header has bytes or encoding")
        if not re.search(rb"<\?xpacket\s+end=(['\"])[rw]\1\s*\?>\s*$", packet):
            self.fail("6.7.5", "the packet has no trailer")
        r = subprocess.run(["xmllint", "--noout", "-"], input=packet, capture_output=True)
        if r.returncode != 0:
            self.fail("6.7.3", "libxml2 cannot parse the XMP: " +
                      r.stderr.decode(errors="replace").strip().splitlines()[0])
            return
        try:
            packet.decode("utf-8")
        except UnicodeDecodeError:
            self.fail("6.7.4", "the XMP is not UTF-8")
        root = ET.fromstring(packet)
        props = {}
        for desc in root.iter("{%s}Description" % RDF):
            for attr, value in desc.attrib.items():
                if attr.startswith("{") and not attr.startswith("{" + RDF):
                    props[attr] = value
            for child in desc:
                props[child.tag] = child
        for tag in props:
            ns = tag[1:].split("}")[0]
            if ns not in PREDEFINED_NAMESPACES:
                self.fail("6.7.8", "a property of the namespace " + ns +
                          " without an extension schema")
        pdfaid = "{http://www.aiim.org/pdfa/ns/id/}"
        part = self.simple(props.get(pdfaid + "part"))
        conformance = self.simple(props.get(pdfaid + "conformance"))
        if part != "1":
            self.fail("6.7.11", "pdfaid:part is " + repr(part) + ", not 1")
        if conformance not in ("A", "B"):
            self.fail("6.7.11", "pdfaid:conformance is " + repr(conformance))
        info = self.pdf.get(self.pdf.trailer.get("/Info")) or {}
        dc, xmp, pdfns = ("{http://purl.org/dc/elements/1.1/}", "{http://ns.adobe.com/xap/1.0/}",
                          "{http://ns.adobe.com/pdf/1.3/}")
        pairs = [("/Title", dc + "title", "alt"), ("/Author", dc + "creator", "seq"),
                 ("/Subject", dc + "description", "alt"), ("/Keywords", pdfns + "Keywords", ""),
                 ("/Creator", xmp + "CreatorTool", ""), ("/Producer", pdfns + "Producer", ""),
                 ("/CreationDate", xmp + "CreateDate", "date"),
                 ("/ModDate", xmp + "ModifyDate", "date")]
        for key, tag, kind in pairs:
            value = text(info.get(key))
            node = props.get(tag)
            if value is None:
                continue
            if node is None:
                self.fail("6.7.3", "Info " + key + " has no XMP counterpart " + tag)
                continue
            if kind == "alt":
                got = self.alt(node)
            elif kind == "seq":
                items = self.seq(node)
                got = items[0] if len(items) == 1 else None
            else:
                got = self.simple(node)
            if kind == "date":
                if pdf_date(value) is None or pdf_date(value) != xmp_date(got):
                    self.fail("6.7.3", "Info " + key + " " + repr(value) + " is not XMP " +
                              repr(got))
            elif got != value:
                self.fail("6.7.3", "Info " + key + " " + repr(value) + " is not XMP " + repr(got))

    @staticmethod
    def simple(node):
        if node is None:
            return None
        if isinstance(node, str):
            return node
        return node.text or ""

    @staticmethod
    def alt(node):
        for li in node.iter("{%s}li" % RDF):
            if li.get(XML_LANG) == "x-default":
                return li.text or ""
        return None

    @staticmethod
    def seq(node):
        return [li.text or "" for li in node.iter("{%s}li" % RDF)]

    def run(self):
        self.file_structure()
        self.output_intent()
        self.graphics()
        self.annotations()
        self.metadata()
        return self.findings


def pdf_date(value):
    """D:YYYYMMDDHHmmSSOHH'mm' as (UTC seconds, True when the zone is given)."""
    m = re.fullmatch(r"D:(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})(?:([Z+-])(\d{2})'(\d{2})'?)?",
                     value or "")
    if not m or not m.group(7):
        return None  # the time zone is required here
    return utc_seconds(m.groups()[:6], m.group(7), m.group(8) or "0", m.group(9) or "0")


def xmp_date(value):
    m = re.fullmatch(r"(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?"
                     r"(Z|[+-])(?:(\d{2}):(\d{2}))?", value or "")
    if not m:
        return None
    return utc_seconds(m.groups()[:6], m.group(7), m.group(8) or "0", m.group(9) or "0")


def utc_seconds(fields, sign, hours, minutes):
    import calendar
    y, mo, d, h, mi, s = (int(x) for x in fields)
    t = calendar.timegm((y, mo, d, h, mi, s))
    offset = (int(hours) * 60 + int(minutes)) * 60
    return t - offset if sign == "+" else t + offset if sign == "-" else t


# What this machine's mupdf says of every file with an output intent or ICC colour: it is
# built without its colour management; the pages are drawn all the same.
MUPDF_ICC_NOTE = "warning: ICC support is not available"
# What pdf.js says under node of every free-text annotation: node has no OffscreenCanvas to
# draw its appearance with (a browser has).
PDFJS_CANVAS_NOTE = "OffscreenCanvas is not supported"


def reader_findings(path):
    """What qpdf, mupdf, poppler, Ghostscript and pdf.js say of the file."""
    import tempfile
    out = []
    r = subprocess.run(["qpdf", "--check", path], capture_output=True, text=True)
    if r.returncode != 0:
        out.append("qpdf --check: " + (r.stdout + r.stderr).strip())
    with tempfile.TemporaryDirectory() as work:
        runs = [
            ("mutool draw", ["mutool", "draw", "-q", "-r", "9", "-o",
                             os.path.join(work, "m%d.png"), path]),
            ("pdftoppm", ["pdftoppm", "-r", "9", path, os.path.join(work, "p")]),
            ("gs", ["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage", path]),
        ]
        for name, argv in runs:
            r = subprocess.run(argv, capture_output=True, text=True)
            said = [line for line in (r.stderr + (r.stdout if name == "gs" else "")).splitlines()
                    if line.strip() and line.strip() != MUPDF_ICC_NOTE]
            if r.returncode != 0 or said:
                out.append(name + " (exit %d): " % r.returncode + " | ".join(said))
    node_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "node")
    if os.path.isdir(os.path.join(node_dir, "node_modules", "pdfjs-dist")):
        r = subprocess.run(["node", os.path.join(node_dir, "open.mjs"), path],
                           capture_output=True, text=True)
        if r.returncode != 0:
            out.append("pdf.js: " + r.stderr.strip())
        else:
            seen = json.loads(r.stdout)
            warnings = [w for w in seen["warnings"] if PDFJS_CANVAS_NOTE not in w]
            if warnings:
                out.append("pdf.js: " + " | ".join(warnings))
            info, xmp = seen["info"], seen["metadata"]
            for key, prop in (("Title", "dc:title"), ("Subject", "dc:description"),
                              ("Keywords", "pdf:keywords"), ("Creator", "xmp:creatortool"),
                              ("Producer", "pdf:producer")):
                if key in info and xmp.get(prop) != info[key]:
                    out.append("pdf.js: Info %s %r, XMP %s %r" % (key, info[key], prop,
                                                                   xmp.get(prop)))
            if "Author" in info and xmp.get("dc:creator") != [info["Author"]]:
                out.append("pdf.js: Info Author %r, XMP dc:creator %r" %
                           (info["Author"], xmp.get("dc:creator")))
    return out


def main():
    args = sys.argv[1:]
    readers = "--readers" in args
    args = [a for a in args if a != "--readers"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        pdf = Pdf(args[0])
    except (OSError, RuntimeError, ValueError) as e:
        print("cannot read: %s" % e, file=sys.stderr)
        return 2
    findings = list(dict.fromkeys(Checker(pdf).run()))
    if readers:
        findings += reader_findings(args[0])
    for f in findings:
        print(f)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
