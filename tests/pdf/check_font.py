"""Reads a TrueType font file with fontTools the way the font tests need it.

    check_font.py FONT [SOURCE [FONT_NUMBER]]

Every table is decompiled with its checksum checked (checkChecksums=2) and every glyph is
read with its components followed. Prints the indices of the glyphs that have data, one
line. With SOURCE (a font file, FONT_NUMBER in a collection), the font must have the source's
glyph count, every glyph with data must have the source glyph's outline (glyph indices kept),
and every component of a kept composite glyph must be kept wherever the source has data for
it. Exit status 1 with a message on any failure.
"""
import sys

from fontTools.ttLib import TTFont


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    font = TTFont(sys.argv[1], checkChecksums=2, lazy=False)
    for tag in font.keys():
        if tag != "GlyphOrder":
            font[tag]
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    kept = []
    for gid, name in enumerate(order):
        glyph = glyf[name]
        glyph.getCoordinates(glyf)
        if glyph.numberOfContours != 0:
            kept.append(gid)
    if len(sys.argv) > 2:
        number = int(sys.argv[3]) if len(sys.argv) > 3 else -1
        source = TTFont(sys.argv[2], fontNumber=number)
        sorder = source.getGlyphOrder()
        if len(sorder) != len(order):
            fail("glyph count %d, source %d" % (len(order), len(sorder)))
        sglyf = source["glyf"]
        for gid in kept:
            a = glyf[order[gid]].getCoordinates(glyf)
            b = sglyf[sorder[gid]].getCoordinates(sglyf)
            if list(a[0]) != list(b[0]) or list(a[1]) != list(b[1]):
                fail("glyph %d differs from the source" % gid)
            glyph = glyf[order[gid]]
            if glyph.isComposite():
                for component in glyph.components:
                    name = component.glyphName
                    if glyf[name].numberOfContours == 0 and sglyf[name].numberOfContours != 0:
                        fail("glyph %d: component %s is missing" % (gid, name))
    print(" ".join(str(g) for g in kept))


if __name__ == "__main__":
    main()
