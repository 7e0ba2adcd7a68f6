#!/usr/bin/env python3
"""Writes the source drawings of the EMF fixtures into a directory (run by hand, see README.md).

Four SVG drawings of 400 x 300 px: a chart, a diagram with text in boxes and connectors,
Bezier curves with clipped content, and a page with pictures (a photo-like JPEG and a small
palette PNG, both made here); make.sh exports each of them to EMF with Inkscape and
LibreOffice. Two LibreOffice drawings (flat ODF): a chart object, and shapes with connectors,
a gradient and a picture; make.sh exports them with LibreOffice.
Only the Python standard library and cjpeg (libjpeg-turbo-progs) are used.
"""
import base64
import math
import os
import struct
import subprocess
import sys
import zlib

FONT = "Liberation Sans"


def png(width, height, rows, palette=None):
    """A PNG file: 8-bit RGB rows, or 8-bit indices into `palette` (a list of RGB tuples)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    color_type = 3 if palette else 2
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                                             color_type, 0, 0, 0))
    if palette:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def photo_jpeg(width, height):
    """A photo-like picture: a sky, hills and a sun with a little texture, as JPEG."""
    pixels = bytearray()
    seed = 12345
    for y in range(height):
        for x in range(width):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (seed >> 16) % 17 - 8
            hill = height * 0.6 + 12 * math.sin(x / 17.0) + 6 * math.sin(x / 5.0 + 1)
            if (x - width * 0.75) ** 2 + (y - height * 0.25) ** 2 < (height * 0.12) ** 2:
                r, g, b = 250, 220, 90
            elif y > hill:
                t = (y - hill) / (height - hill + 1)
                r, g, b = 60 + 40 * t, 140 - 50 * t, 50 + 10 * t
            else:
                t = y / hill
                r, g, b = 90 + 100 * t, 150 + 70 * t, 230 - 20 * t
            pixels += bytes(max(0, min(255, int(c + noise))) for c in (r, g, b))
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes(pixels)
    return subprocess.run(["cjpeg", "-quality", "80"], input=ppm, check=True,
                          stdout=subprocess.PIPE).stdout


def palette_png(size):
    """A 4-colour palette picture: a checker of blue and yellow with a red cross."""
    palette = [(30, 60, 200), (250, 210, 40), (210, 30, 30), (255, 255, 255)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if abs(x - y) < 2 or abs(x + y - size + 1) < 2:
                row.append(2)
            elif x in (0, size - 1) or y in (0, size - 1):
                row.append(3)
            else:
                row.append((x // 4 + y // 4) % 2)
        rows.append(row)
    return png(size, size, rows, palette)


def svg(body, defs=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="400" height="300" viewBox="0 0 400 300">\n'
            f'<defs>{defs}</defs>\n'
            '<rect x="0" y="0" width="400" height="300" fill="#ffffff"/>\n'
            f'{body}</svg>\n')


def text(x, y, s, size=12, anchor="start", fill="#000000", weight="normal", extra=""):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
            f'text-anchor="{anchor}" font-weight="{weight}" fill="{fill}" {extra}>{s}</text>\n')


def chart():
    out = text(200, 24, "Quarterly sales", 16, "middle", "#1a237e", "bold")
    left, bottom, top, right = 60, 250, 50, 300
    for v in range(0, 101, 25):
        y = bottom - (bottom - top) * v / 100
        out += (f'<line x1="{left}" y1="{y}" x2="{right}" y2="{y}" stroke="#bbbbbb" '
                'stroke-width="1" stroke-dasharray="4,3"/>\n')
        out += text(left - 6, y + 4, str(v), 11, "end")
    north, south, target = [45, 80, 62, 95], [30, 55, 70, 60], [40, 60, 75, 85]
    points = []
    for i in range(4):
        x = left + 12 + i * 60
        for j, (values, color) in enumerate(((north, "#4682b4"), (south, "#dc783c"))):
            h = (bottom - top) * values[i] / 100
            out += (f'<rect x="{x + j * 20}" y="{bottom - h}" width="20" height="{h}" '
                    f'fill="{color}" stroke="#222222" stroke-width="1"/>\n')
        out += text(x + 20, bottom + 16, f"Q{i + 1}", 12, "middle")
        points.append((x + 20, bottom - (bottom - top) * target[i] / 100))
    out += ('<polyline fill="none" stroke="#2e7d32" stroke-width="2.5" points="' +
            " ".join(f"{x},{y}" for x, y in points) + '"/>\n')
    for x, y in points:
        out += f'<circle cx="{x}" cy="{y}" r="4" fill="#2e7d32"/>\n'
    out += (f'<path d="M{left},{top - 5} V{bottom} H{right + 5}" fill="none" stroke="#000000" '
            'stroke-width="1.5"/>\n')
    out += text(18, 150, "Units", 12, "middle", extra='transform="rotate(-90 18 150)"')
    out += text(180, 290, "Quarter", 12, "middle")
    out += ('<rect x="312" y="60" width="80" height="74" fill="#f5f5f5" stroke="#666666" '
            'stroke-width="1"/>\n')
    for k, (name, color) in enumerate((("North", "#4682b4"), ("South", "#dc783c"),
                                       ("Target", "#2e7d32"))):
        y = 72 + k * 22
        out += f'<rect x="320" y="{y}" width="12" height="12" fill="{color}"/>\n'
        out += text(338, y + 11, name, 12)
    return svg(out)


def box(x, y, w, h, label, fill):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="8" ry="8" fill="{fill}" '
            'stroke="#263238" stroke-width="2"/>\n' +
            text(x + w / 2, y + h / 2 + 5, label, 14, "middle"))


def diagram():
    defs = ('<marker id="arrow" viewBox="0 0 10 10" refX="10" refY="5" markerWidth="8" '
            'markerHeight="8" orient="auto"><path d="M0,0 L10,5 L0,10 z" fill="#263238"/>'
            '</marker>')
    out = text(200, 26, "Order flow", 18, "middle", weight="bold")
    out += box(20, 60, 100, 50, "Receive", "#bbdefb")
    out += box(150, 60, 100, 50, "Check stock", "#c8e6c9")
    out += box(280, 60, 100, 50, "Ship", "#ffe0b2")
    out += box(150, 200, 100, 50, "Reorder", "#f8bbd0")
    line = 'fill="none" stroke="#263238" stroke-width="2" marker-end="url(#arrow)"'
    out += f'<path d="M120,85 H148" {line}/>\n'
    out += f'<path d="M250,85 H278" {line}/>\n'
    out += f'<path d="M200,110 V198" {line}/>\n'
    out += f'<path d="M150,225 C60,225 60,140 70,112" {line}/>\n'
    out += text(206, 160, "out of stock", 12, fill="#b71c1c", extra='font-style="italic"')
    out += text(300, 240, "in stock: ship", 12, fill="#1b5e20")
    return svg(out, defs)


def curves():
    defs = ('<clipPath id="round"><circle cx="110" cy="150" r="80"/></clipPath>'
            '<clipPath id="wave"><path d="M220,60 C260,20 320,100 380,60 L380,240 '
            'C320,280 260,200 220,240 z"/></clipPath>')
    out = text(200, 24, "Curves and clips", 16, "middle", weight="bold")
    stripes = "".join(f'<rect x="{20 + 12 * i}" y="60" width="6" height="180" fill="#3949ab"/>'
                      for i in range(16))
    out += f'<g clip-path="url(#round)">{stripes}' \
           '<rect x="20" y="140" width="180" height="20" fill="#e53935"/></g>\n'
    out += ('<g clip-path="url(#wave)"><rect x="200" y="40" width="200" height="220" '
            'fill="#ffcc80"/>')
    for k in range(6):
        out += (f'<path d="M200,{70 + 35 * k} C250,{30 + 35 * k} 330,{110 + 35 * k} '
                f'400,{70 + 35 * k}" fill="none" stroke="#00695c" stroke-width="5"/>')
    out += "</g>\n"
    out += ('<path d="M20,280 C80,240 120,300 180,270 S300,240 380,285" fill="none" '
            'stroke="#6a1b9a" stroke-width="3"/>\n')
    out += ('<path d="M150,40 C170,20 190,60 210,40 C230,20 250,60 270,40" fill="none" '
            'stroke="#ef6c00" stroke-width="2"/>\n')
    out += text(110, 150, "inside", 14, "middle", "#ffffff", "bold")
    return svg(out, defs)


def pictures():
    jpeg = base64.b64encode(photo_jpeg(96, 60)).decode()
    pal = base64.b64encode(palette_png(32)).decode()
    out = text(200, 26, "Holiday pictures", 18, "middle", weight="bold")
    out += '<rect x="16" y="46" width="228" height="148" fill="#eeeeee" stroke="#555555"/>\n'
    out += (f'<image x="20" y="50" width="220" height="140" preserveAspectRatio="none" '
            f'xlink:href="data:image/jpeg;base64,{jpeg}"/>\n')
    out += (f'<image x="270" y="60" width="96" height="96" preserveAspectRatio="none" '
            f'style="image-rendering:pixelated" xlink:href="data:image/png;base64,{pal}"/>\n')
    out += text(130, 214, "The hills at noon", 13, "middle", extra='font-style="italic"')
    out += text(318, 176, "Flag", 13, "middle")
    out += text(20, 250, "Two pictures: a photo and a small palette image.", 12)
    out += text(20, 270, "Caption text stays text in the PDF.", 12)
    return svg(out)


# A LibreOffice drawing with a chart object (the chart module that also draws Calc's charts):
# bars, a line series, a legend, axis titles and a grid.
CHART_FODG = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:chart="urn:oasis:names:tc:opendocument:xmlns:chart:1.0" xmlns:office_ooo="http://openoffice.org/2009/office" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.graphics">
<office:styles>
<style:default-style style:family="graphic"><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="12pt"/></style:default-style>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0mm" fo:margin-bottom="0mm" fo:margin-left="0mm" fo:margin-right="0mm" fo:page-width="120mm" fo:page-height="90mm"/></style:page-layout>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:drawing><draw:page draw:name="p1" draw:master-page-name="Default">
<draw:frame svg:x="5mm" svg:y="5mm" svg:width="110mm" svg:height="80mm">
<draw:object>
<office:document office:mimetype="application/vnd.oasis.opendocument.chart" office:version="1.2">
<office:automatic-styles>
<style:style style:name="ch1" style:family="chart"><style:graphic-properties draw:stroke="none" draw:fill-color="#ffffff"/></style:style>
<style:style style:name="title" style:family="chart"><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="13pt" fo:font-weight="bold"/></style:style>
<style:style style:name="axis" style:family="chart"><style:chart-properties chart:display-label="true"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="9pt"/></style:style>
<style:style style:name="leg" style:family="chart"><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="9pt"/></style:style>
<style:style style:name="s1" style:family="chart"><style:graphic-properties draw:fill-color="#4682b4"/></style:style>
<style:style style:name="s2" style:family="chart"><style:graphic-properties draw:fill-color="#dc783c"/></style:style>
<style:style style:name="s3" style:family="chart"><style:chart-properties chart:symbol-type="automatic"/><style:graphic-properties svg:stroke-width="0.8mm" svg:stroke-color="#2e7d32" draw:fill-color="#2e7d32"/></style:style>
</office:automatic-styles>
<office:body><office:chart>
<chart:chart svg:width="110mm" svg:height="80mm" chart:class="chart:bar" chart:style-name="ch1">
<chart:title chart:style-name="title"><text:p>Quarterly sales</text:p></chart:title>
<chart:legend chart:legend-position="end" chart:style-name="leg"/>
<chart:plot-area table:cell-range-address="local-table.$A$1:.$D$5" chart:data-source-has-labels="both">
<chart:axis chart:dimension="x" chart:name="primary-x" chart:style-name="axis"><chart:title><text:p>Quarter</text:p></chart:title><chart:categories table:cell-range-address="local-table.$A$2:.$A$5"/></chart:axis>
<chart:axis chart:dimension="y" chart:name="primary-y" chart:style-name="axis"><chart:title><text:p>Units</text:p></chart:title><chart:grid chart:class="major"/></chart:axis>
<chart:series chart:style-name="s1" chart:values-cell-range-address="local-table.$B$2:.$B$5" chart:label-cell-address="local-table.$B$1"><chart:data-point chart:repeated="4"/></chart:series>
<chart:series chart:style-name="s2" chart:values-cell-range-address="local-table.$C$2:.$C$5" chart:label-cell-address="local-table.$C$1"><chart:data-point chart:repeated="4"/></chart:series>
<chart:series chart:style-name="s3" chart:class="chart:line" chart:values-cell-range-address="local-table.$D$2:.$D$5" chart:label-cell-address="local-table.$D$1"><chart:data-point chart:repeated="4"/></chart:series>
</chart:plot-area>
<table:table table:name="local-table">
<table:table-header-columns><table:table-column/></table:table-header-columns>
<table:table-columns><table:table-column table:number-columns-repeated="3"/></table:table-columns>
<table:table-header-rows><table:table-row><table:table-cell><text:p/></table:table-cell><table:table-cell office:value-type="string"><text:p>North</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>South</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Target</text:p></table:table-cell></table:table-row></table:table-header-rows>
<table:table-rows>
<table:table-row><table:table-cell office:value-type="string"><text:p>Q1</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="45"/><table:table-cell office:value-type="float" office:value="30"/><table:table-cell office:value-type="float" office:value="40"/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>Q2</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="80"/><table:table-cell office:value-type="float" office:value="55"/><table:table-cell office:value-type="float" office:value="60"/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>Q3</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="62"/><table:table-cell office:value-type="float" office:value="70"/><table:table-cell office:value-type="float" office:value="75"/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>Q4</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="95"/><table:table-cell office:value-type="float" office:value="60"/><table:table-cell office:value-type="float" office:value="85"/></table:table-row>
</table:table-rows>
</table:table>
</chart:chart>
</office:chart></office:body>
</office:document>
</draw:object>
</draw:frame>
</draw:page></office:drawing></office:body></office:document>
"""

# A LibreOffice drawing of its own shapes: rounded boxes with text, standard and curved
# connectors with arrows, a Bezier path, a gradient band and a JPEG picture.
DRAWING_FODG = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.graphics">
<office:styles>
<draw:marker draw:name="Arrow" svg:viewBox="0 0 20 30" svg:d="M10 0l-10 30h20z"/>
<draw:gradient draw:name="sky" draw:style="linear" draw:start-color="#1565c0" draw:end-color="#e3f2fd" draw:angle="0" draw:border="0%"/>
</office:styles>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0mm" fo:margin-bottom="0mm" fo:margin-left="0mm" fo:margin-right="0mm" fo:page-width="130mm" fo:page-height="95mm"/></style:page-layout>
<style:style style:name="boxa" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#bbdefb" svg:stroke-color="#263238" svg:stroke-width="0.5mm" draw:textarea-horizontal-align="center" draw:textarea-vertical-align="middle"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="10pt"/></style:style><style:style style:name="boxb" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#c8e6c9" svg:stroke-color="#263238" svg:stroke-width="0.5mm" draw:textarea-horizontal-align="center" draw:textarea-vertical-align="middle"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="10pt"/></style:style><style:style style:name="boxc" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#ffe0b2" svg:stroke-color="#263238" svg:stroke-width="0.5mm" draw:textarea-horizontal-align="center" draw:textarea-vertical-align="middle"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="10pt"/></style:style><style:style style:name="boxd" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#f8bbd0" svg:stroke-color="#263238" svg:stroke-width="0.5mm" draw:textarea-horizontal-align="center" draw:textarea-vertical-align="middle"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="10pt"/></style:style>
<style:style style:name="conn" style:family="graphic"><style:graphic-properties svg:stroke-color="#263238" svg:stroke-width="0.4mm" draw:marker-end="Arrow" draw:marker-end-width="2.5mm"/></style:style>
<style:style style:name="curve" style:family="graphic"><style:graphic-properties draw:fill="none" svg:stroke-color="#6a1b9a" svg:stroke-width="0.7mm"/></style:style>
<style:style style:name="grad" style:family="graphic"><style:graphic-properties draw:fill="gradient" draw:fill-gradient-name="sky" draw:gradient-step-count="16" draw:stroke="none"/></style:style>
<style:style style:name="pic" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>
<style:style style:name="title" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none" draw:auto-grow-width="true"/><style:text-properties fo:font-family="'Liberation Sans'" fo:font-size="14pt" fo:font-weight="bold"/></style:style>
<style:style style:name="note" style:family="graphic"><style:graphic-properties draw:stroke="none" draw:fill="none"/><style:text-properties fo:font-family="'Liberation Serif'" fo:font-size="10pt" fo:font-style="italic" fo:color="#b71c1c"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:drawing><draw:page draw:name="p1" draw:master-page-name="Default">
<draw:rect draw:style-name="grad" svg:x="0mm" svg:y="0mm" svg:width="130mm" svg:height="14mm"/>
<draw:frame draw:style-name="title" svg:x="5mm" svg:y="3mm" svg:width="90mm" svg:height="9mm"><draw:text-box><text:p>Order flow in Draw</text:p></draw:text-box></draw:frame>
<draw:custom-shape draw:name="a" draw:id="a" draw:style-name="boxa" svg:x="5mm" svg:y="22mm" svg:width="34mm" svg:height="12mm"><text:p>Receive</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="round-rectangle" draw:modifiers="3600"/></draw:custom-shape><draw:custom-shape draw:name="b" draw:id="b" draw:style-name="boxb" svg:x="48mm" svg:y="22mm" svg:width="26mm" svg:height="12mm"><text:p>Check stock</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="round-rectangle" draw:modifiers="3600"/></draw:custom-shape><draw:custom-shape draw:name="c" draw:id="c" draw:style-name="boxc" svg:x="91mm" svg:y="22mm" svg:width="26mm" svg:height="12mm"><text:p>Ship</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="round-rectangle" draw:modifiers="3600"/></draw:custom-shape><draw:custom-shape draw:name="d" draw:id="d" draw:style-name="boxd" svg:x="48mm" svg:y="62mm" svg:width="26mm" svg:height="12mm"><text:p>Reorder</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="round-rectangle" draw:modifiers="3600"/></draw:custom-shape>
<draw:connector draw:style-name="conn" draw:type="standard" draw:start-shape="a" draw:start-glue-point="1" draw:end-shape="b" draw:end-glue-point="3" svg:x1="31mm" svg:y1="28mm" svg:x2="52mm" svg:y2="28mm"/>
<draw:connector draw:style-name="conn" draw:type="standard" draw:start-shape="b" draw:start-glue-point="1" draw:end-shape="c" draw:end-glue-point="3" svg:x1="78mm" svg:y1="28mm" svg:x2="99mm" svg:y2="28mm"/>
<draw:connector draw:style-name="conn" draw:type="standard" draw:start-shape="b" draw:start-glue-point="2" draw:end-shape="d" draw:end-glue-point="0" svg:x1="65mm" svg:y1="34mm" svg:x2="65mm" svg:y2="62mm"/>
<draw:connector draw:style-name="conn" draw:type="curve" draw:start-shape="d" draw:start-glue-point="3" draw:end-shape="a" draw:end-glue-point="2" svg:x1="52mm" svg:y1="68mm" svg:x2="18mm" svg:y2="34mm"/>
<draw:frame draw:style-name="note" svg:x="67mm" svg:y="44mm" svg:width="30mm" svg:height="7mm"><draw:text-box><text:p>out of stock</text:p></draw:text-box></draw:frame>
<draw:path draw:style-name="curve" svg:x="85mm" svg:y="60mm" svg:width="40mm" svg:height="14mm" svg:viewBox="0 0 4000 1400" svg:d="M0 700C1000 -300 2000 1700 4000 700"/>
<draw:frame draw:style-name="pic" svg:x="88mm" svg:y="76mm" svg:width="32mm" svg:height="18mm"><draw:image><office:binary-data>{jpeg}</office:binary-data></draw:image></draw:frame>
</draw:page></office:drawing></office:body></office:document>
"""


def photo(x, y, w, h, extra=""):
    """The photo-like JPEG (96 x 60 px) as an SVG image stretched over (x, y, w, h)."""
    jpeg = base64.b64encode(photo_jpeg(96, 60)).decode()
    return (f'<image x="{x}" y="{y}" width="{w}" height="{h}" {extra} preserveAspectRatio='
            f'"none" xlink:href="data:image/jpeg;base64,{jpeg}"/>\n')


def extras():
    """Inkscape only: a gradient band and disc, a half-transparent box, a turned picture,
    turned text, a dash-dot line and a line of bold and italic runs."""
    defs = ('<linearGradient id="lg" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#1565c0"/><stop offset="1" stop-color="#ffeb3b"/>'
            '</linearGradient><radialGradient id="rg"><stop offset="0" stop-color="#ffffff"/>'
            '<stop offset="1" stop-color="#c62828"/></radialGradient>')
    out = text(200, 24, "Gradients and turns", 16, "middle", weight="bold")
    out += '<rect x="20" y="40" width="160" height="50" fill="url(#lg)"/>\n'
    out += '<circle cx="290" cy="80" r="45" fill="url(#rg)"/>\n'
    out += '<rect x="60" y="70" width="80" height="60" fill="#2e7d32" fill-opacity="0.5"/>\n'
    out += photo(40, 150, 120, 75, 'transform="rotate(-12 100 187)"')
    out += text(300, 180, "Turned text", 14, "middle", extra='transform="rotate(30 300 180)"')
    out += (f'<text x="200" y="280" font-family="{FONT}" font-size="13">Plain '
            '<tspan font-weight="bold">bold</tspan> and <tspan font-style="italic" '
            'fill="#c62828">italic</tspan> words</text>\n')
    out += ('<path d="M20,250 L380,250" stroke="#000" stroke-width="2" '
            'stroke-dasharray="8,3,2,3"/>\n')
    return svg(out, defs)


def patterns():
    """Inkscape only: a pattern fill (written as a hatch), a picture clipped by a circle, a
    shape with a hole (even-odd), a thick stroke with round caps and joins, underlined serif
    text and a half-transparent group."""
    defs = ('<pattern id="pt" width="12" height="12" patternUnits="userSpaceOnUse">'
            '<rect width="12" height="12" fill="#fff3e0"/><circle cx="6" cy="6" r="3" '
            'fill="#e65100"/></pattern><clipPath id="cc"><circle cx="300" cy="90" r="55"/>'
            '</clipPath>')
    out = text(200, 24, "Patterns and holes", 16, "middle", weight="bold")
    out += '<rect x="20" y="40" width="160" height="90" fill="url(#pt)" stroke="#000"/>\n'
    out += photo(230, 35, 140, 110, 'clip-path="url(#cc)"')
    out += ('<path d="M40,160 h120 v100 h-120 z M70,190 h60 v40 h-60 z" fill="#3949ab" '
            'fill-rule="evenodd"/>\n')
    out += ('<path d="M200,180 L260,250 L320,180" fill="none" stroke="#00897b" '
            'stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>\n')
    out += ('<text x="340" y="270" font-family="Liberation Serif" font-size="15" '
            'text-anchor="end" text-decoration="underline">Underlined serif</text>\n')
    out += ('<g opacity="0.5"><rect x="250" y="200" width="120" height="30" fill="#d81b60"/>'
            '</g>\n')
    return svg(out, defs)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for name, make in (("chart", chart), ("diagram", diagram), ("curves", curves),
                       ("pictures", pictures), ("extras", extras),
                       ("patterns", patterns)):
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(make())
    jpeg = base64.b64encode(photo_jpeg(96, 60)).decode()
    for name, text in (("chartobject", CHART_FODG), ("drawing", DRAWING_FODG.format(jpeg=jpeg))):
        with open(os.path.join(out, name + ".fodg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
