"""Makes the font files the font tests need and the fixed set lacks.

    make_font_fixtures.py collection OUT.ttc   two Liberation faces renamed "Pressglint Pair
                                               Sans" and "Pressglint Pair Serif", as one
                                               collection
    make_font_fixtures.py cff OUT.otf          a small font with CFF outlines, "Pressglint CFF"
    make_font_fixtures.py licence OUT.ttf FSTYPE FAMILY
                                               Liberation Sans renamed FAMILY, with the OS/2
                                               embedding bits FSTYPE (a number, 0x.. allowed)
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
from fontTools.ttLib import TTCollection, TTFont

LIBERATION = "/usr/share/fonts/truetype/liberation2/"


def rename(font, family):
    ps = family.replace(" ", "")
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (4, 18):
            record.string = family + " Regular" if record.nameID == 4 else family
        elif record.nameID == 6:
            record.string = ps
        elif record.nameID == 3:
            record.string = ps + "-Test"


def collection(out):
    fonts = []
    for file, family in (("LiberationSans-Regular.ttf", "Pressglint Pair Sans"),
                         ("LiberationSerif-Regular.ttf", "Pressglint Pair Serif")):
        font = TTFont(LIBERATION + file)
        rename(font, family)
        fonts.append(font)
    ttc = TTCollection()
    ttc.fonts = fonts
    ttc.save(out, shareTables=True)


def cff(out):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    box = T2CharString(program=[100, 0, "rmoveto", 500, 0, "rlineto", 0, 700, "rlineto",
                                -500, 0, "rlineto", "endchar"])
    fb.setupCFF("PressglintCFF", {"FullName": "Pressglint CFF"},
                {".notdef": T2CharString(program=["endchar"]), "A": box}, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0), "A": (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Pressglint CFF", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


def licence(out, fs_type, family):
    font = TTFont(LIBERATION + "LiberationSans-Regular.ttf")
    rename(font, family)
    font["OS/2"].fsType = int(fs_type, 0)
    font.save(out)


if __name__ == "__main__":
    {"collection": collection, "cff": cff, "licence": licence}[sys.argv[1]](*sys.argv[2:])
