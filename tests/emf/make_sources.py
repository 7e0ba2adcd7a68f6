#!/usr/bin/env python3
"""Writes the source drawings of the EMF fixtures into a directory (run by hand, see README.md).

Four SVG drawings of 400 x 300 px: a chart, a diagram with text in boxes and connectors,
Bezier curves with clipped content, and a page with pictures (a photo-like JPEG and a small
palette PNG, both made here). make.sh exports each of them to EMF with Inkscape and LibreOffice.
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


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for name, make in (("chart", chart), ("diagram", diagram), ("curves", curves),
                       ("pictures", pictures)):
        with open(os.path.join(out, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(make())


if __name__ == "__main__":
    main()
