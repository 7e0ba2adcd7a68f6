"""Gray rasters for comparing renderings of the EMF fixtures (Python standard library only).

A raster is (width, height, bytearray of gray samples, rows from the top). PNG (8-bit gray,
gray+alpha, RGB, RGBA or palette, not interlaced; alpha over white) and binary PGM/PPM are
read; gray PNG is written.

The measure: both rasters are blurred with a 3 x 3 box (so a half-pixel shift of an edge
counts little), then `mad` is the mean absolute difference in percent of full scale and
`over` the percentage of pixels that differ by more than 10 % of full scale (26 levels).

Run as a program, it also serves make.sh:
  emfcompare.py frame-size FILE.emf          the frame's size in pixels of 96 per inch
  emfcompare.py page-of FILE.emf OUT.fodg    a LibreOffice drawing of FILE at (0, 0)
  emfcompare.py reference IN.png W H OUT.png IN's top-left W x H as a gray PNG
"""
import os
import struct
import sys
import zlib

OVER_LEVEL = 26


def _gray(r, g, b):
    return (r * 299 + g * 587 + b * 114 + 500) // 1000


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, palette, trns = 8, b"", None, None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or interlace:
        raise ValueError(f"{path}: only 8-bit, non-interlaced PNG is read")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color]
    raw = zlib.decompress(idat)
    stride = width * channels
    out = bytearray(width * height)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if color == 3:
                r, g, b = palette[px[0]]
                alpha = trns[px[0]] if trns is not None and px[0] < len(trns) else 255
                v = _gray(r, g, b)
            elif channels <= 2:
                v, alpha = px[0], px[1] if channels == 2 else 255
            else:
                v, alpha = _gray(px[0], px[1], px[2]), px[3] if channels == 4 else 255
            out[y * width + x] = (v * alpha + 255 * (255 - alpha) + 127) // 255
        prev = line
    return width, height, out


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    magic, width, height = fields[0], int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if magic == b"P5":
        return width, height, bytearray(pixels[:width * height])
    if magic == b"P6":
        return width, height, bytearray(_gray(*pixels[i:i + 3])
                                        for i in range(0, width * height * 3, 3))
    raise ValueError(f"{path}: not a binary PGM or PPM file")


def read(path):
    return read_png(path) if path.endswith(".png") else read_pnm(path)


def write_png(path, raster):
    width, height, pixels = raster
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(pixels[y * width:(y + 1) * width]) for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def blur(raster):
    width, height, p = raster
    out = bytearray(width * height)
    for y in range(height):
        rows = [r * width for r in range(max(0, y - 1), min(height, y + 2))]
        for x in range(width):
            x0, x1 = max(0, x - 1), min(width, x + 2)
            total = sum(sum(p[r + x0:r + x1]) for r in rows)
            out[y * width + x] = total // (len(rows) * (x1 - x0))
    return width, height, out


def measure(a, b):
    """(mad, over) of two rasters of one size, as the module's docstring says."""
    if a[:2] != b[:2]:
        raise ValueError(f"sizes differ: {a[:2]} and {b[:2]}")
    pa, pb = blur(a)[2], blur(b)[2]
    diffs = [abs(x - y) for x, y in zip(pa, pb)]
    mad = 100.0 * sum(diffs) / (255.0 * len(diffs))
    over = 100.0 * sum(1 for d in diffs if d > OVER_LEVEL) / len(diffs)
    return mad, over


def difference_image(a, b):
    """Where the rasters differ: white where equal, darker the more they differ."""
    return a[0], a[1], bytearray(255 - abs(x - y) for x, y in zip(a[2], b[2]))


def frame_size(path):
    """The EMF's picture frame (0.01 mm) in pixels of 96 per inch, as the engine sizes it."""
    with open(path, "rb") as f:
        head = f.read(40)
    left, top, right, bottom = struct.unpack_from("<4i", head, 24)
    return round((right - left) * 96 / 2540), round((bottom - top) * 96 / 2540)


def crop(raster, width, height):
    w, h, p = raster
    if width > w or height > h:
        raise ValueError(f"{w} x {h} is smaller than {width} x {height}")
    return width, height, bytearray(b"".join(bytes(p[y * w:y * w + width])
                                             for y in range(height)))


PAGE = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.graphics">
<office:automatic-styles><style:style style:name="gr1" style:family="graphic">
<style:graphic-properties draw:stroke="none" draw:fill="none"/></style:style>
</office:automatic-styles>
<office:body><office:drawing><draw:page draw:name="p1">
<draw:frame draw:style-name="gr1" svg:x="0mm" svg:y="0mm" svg:width="{w}mm" svg:height="{h}mm">
<draw:image xlink:href="{href}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/>
</draw:frame></draw:page></office:drawing></office:body></office:document>
"""


def main(argv):
    if argv[:1] == ["frame-size"]:
        print(*frame_size(argv[1]))
    elif argv[:1] == ["page-of"]:
        with open(argv[1], "rb") as f:
            left, top, right, bottom = struct.unpack_from("<4i", f.read(40), 24)
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write(PAGE.format(w=(right - left) / 100, h=(bottom - top) / 100,
                                href=os.path.abspath(argv[1])))
    elif argv[:1] == ["reference"]:
        write_png(argv[4], crop(read(argv[1]), int(argv[2]), int(argv[3])))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
