// TFontFace: one member of one sfnt font file, opened with FreeType; its tables, cmap, advances
// and the font-unit values the metrics are scaled from.

#include "platform/text/FontService.h"

#include "platform/text/SfntReader.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <fstream>
#include <mutex>

namespace pressglint {

struct TFontFace::Impl {
    std::mutex Lock; // FreeType faces are not safe for use from several threads at once
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    std::vector<std::uint16_t> Advances; // hmtx advance of each long metric
    std::vector<std::int16_t> Bearings;  // hmtx left side bearing of each glyph
    std::vector<TSfntTableRecord> Directory;
    ~Impl() {
        if (Face != nullptr) {
            FT_Done_Face(Face);
        }
        if (Library != nullptr) {
            FT_Done_FreeType(Library);
        }
    }
};

namespace {

std::u16string Latin1OrUtf8ToWide(const char* s) {
    // FreeType gives family and style names as ASCII (from the Macintosh or Windows names).
    std::u16string out;
    if (s == nullptr) {
        return out;
    }
    for (; *s != 0; ++s) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    }
    return out;
}

// Charset of each OS/2 ulCodePageRange1 bit (-1: none).
constexpr int CCodePageBitCharset[32] = {ANSI_CHARSET,
                                         EASTEUROPE_CHARSET,
                                         RUSSIAN_CHARSET,
                                         GREEK_CHARSET,
                                         TURKISH_CHARSET,
                                         HEBREW_CHARSET,
                                         ARABIC_CHARSET,
                                         BALTIC_CHARSET,
                                         VIETNAMESE_CHARSET,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         THAI_CHARSET,
                                         SHIFTJIS_CHARSET,
                                         GB2312_CHARSET,
                                         HANGUL_CHARSET,
                                         CHINESEBIG5_CHARSET,
                                         JOHAB_CHARSET,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         -1,
                                         MAC_CHARSET,
                                         OEM_CHARSET,
                                         SYMBOL_CHARSET};

int FamilyFromPanose(const std::uint8_t* panose, bool fixed, int familyClass) {
    if (fixed) {
        return FF_MODERN;
    }
    switch (panose[0]) {
    case 2: // Latin text
        if (panose[3] == 9) {
            return FF_MODERN;
        }
        // serif styles 11-13 are the sans-serif ones
        return (panose[1] >= 11 && panose[1] <= 13) ? FF_SWISS : FF_ROMAN;
    case 3:
        return FF_SCRIPT;
    case 4:
    case 5:
        return FF_DECORATIVE;
    default:
        break;
    }
    switch (familyClass >> 8) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return FF_ROMAN;
    case 8:
        return FF_SWISS;
    case 10:
        return FF_SCRIPT;
    case 9:
    case 12:
        return FF_DECORATIVE;
    default:
        return FF_DONTCARE;
    }
}

} // namespace

struct TFontFaceLoader {
    static std::shared_ptr<const TFontFace> Load(const std::string& path, int index);
};

std::shared_ptr<const TFontFace> TFontFaceLoader::Load(const std::string& path, int index) {
    std::shared_ptr<TFontFace> face(new TFontFace());
    face->FImpl = std::make_unique<TFontFace::Impl>();
    auto& impl = *face->FImpl;
    face->FPath = path;
    face->FIndex = index;

    // The table directory is read from the file itself, so tables and offsets are exactly the
    // file's bytes.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw EFontError("Font file could not be read: " + path);
    }
    TSfntFileInfo info = ReadSfntDirectory(in, index);
    if (!info.Valid) {
        throw EFontError("Not a TrueType or OpenType font: " + path);
    }
    face->FCollection = info.Collection;
    face->FDirectoryOffset = info.DirectoryOffset;
    impl.Directory = std::move(info.Tables);

    if (FT_Init_FreeType(&impl.Library) != 0) {
        throw EFontError("The font rasteriser could not be started");
    }
    if (FT_New_Face(impl.Library, path.c_str(), index, &impl.Face) != 0 || !FT_IS_SFNT(impl.Face)) {
        throw EFontError("Not a TrueType or OpenType font: " + path);
    }
    FT_Face ft = impl.Face;
    face->FUnitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
    face->FNumGlyphs = static_cast<int>(ft->num_glyphs);
    face->FFamily = Latin1OrUtf8ToWide(ft->family_name);
    face->FStyle = Latin1OrUtf8ToWide(ft->style_name);
    if (const char* ps = FT_Get_Postscript_Name(ft)) {
        face->FPostScriptName = ps;
    }
    // An sfnt with bitmaps only (an empty glyf table beside its strikes) is no outline font.
    face->FScalable = FT_IS_SCALABLE(impl.Face);
    face->FTrueTypeOutlines = face->FScalable && face->HasTable(FontTableTag("glyf"));
    face->FItalic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;

    // Character map: a Unicode one, else a symbol one (codes looked up at 0xF000 + c).
    if (FT_Select_Charmap(ft, FT_ENCODING_UNICODE) != 0) {
        if (FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL) == 0) {
            face->FSymbol = true;
        }
    } else {
        for (int i = 0; i < ft->num_charmaps; ++i) {
            if (ft->charmaps[i]->platform_id == TT_PLATFORM_MICROSOFT &&
                ft->charmaps[i]->encoding_id == TT_MS_ID_SYMBOL_CS) {
                face->FSymbol = true;
                FT_Set_Charmap(ft, ft->charmaps[i]);
            }
        }
    }

    auto& u = face->FUnits;
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HEAD));
    if (head != nullptr) {
        u.XMin = head->xMin;
        u.YMin = head->yMin;
        u.XMax = head->xMax;
        u.YMax = head->yMax;
    }
    if (hhea != nullptr) {
        u.HheaAscender = hhea->Ascender;
        u.HheaDescender = hhea->Descender;
        u.HheaLineGap = hhea->Line_Gap;
        u.AdvanceWidthMax = hhea->advance_Width_Max;
    }
    u.WinAscent = u.HheaAscender;
    u.WinDescent = -u.HheaDescender;
    u.TypoAscender = u.HheaAscender;
    u.TypoDescender = u.HheaDescender;
    u.TypoLineGap = u.HheaLineGap;
    bool haveCodePages = false;
    if (os2 != nullptr && os2->version != 0xFFFF) {
        u.WinAscent = os2->usWinAscent;
        u.WinDescent = os2->usWinDescent;
        u.TypoAscender = os2->sTypoAscender;
        u.TypoDescender = os2->sTypoDescender;
        u.TypoLineGap = os2->sTypoLineGap;
        u.XAvgCharWidth = os2->xAvgCharWidth;
        u.StrikeoutSize = os2->yStrikeoutSize;
        u.StrikeoutPosition = os2->yStrikeoutPosition;
        u.SubscriptXSize = os2->ySubscriptXSize;
        u.SubscriptYSize = os2->ySubscriptYSize;
        u.SubscriptXOffset = os2->ySubscriptXOffset;
        u.SubscriptYOffset = os2->ySubscriptYOffset;
        u.SuperscriptXSize = os2->ySuperscriptXSize;
        u.SuperscriptYSize = os2->ySuperscriptYSize;
        u.SuperscriptXOffset = os2->ySuperscriptXOffset;
        u.SuperscriptYOffset = os2->ySuperscriptYOffset;
        u.FsSelection = os2->fsSelection;
        u.FsType = os2->fsType;
        std::copy(std::begin(os2->panose), std::end(os2->panose), std::begin(u.Panose));
        u.FirstCharIndex = os2->usFirstCharIndex;
        u.LastCharIndex = os2->usLastCharIndex;
        u.FamilyClass = os2->sFamilyClass;
        face->FWeight = os2->usWeightClass != 0 ? os2->usWeightClass : 400;
        face->FUnicodeRange[0] = static_cast<std::uint32_t>(os2->ulUnicodeRange1);
        face->FUnicodeRange[1] = static_cast<std::uint32_t>(os2->ulUnicodeRange2);
        face->FUnicodeRange[2] = static_cast<std::uint32_t>(os2->ulUnicodeRange3);
        face->FUnicodeRange[3] = static_cast<std::uint32_t>(os2->ulUnicodeRange4);
        if (os2->version >= 1) {
            face->FCodePageRange[0] = static_cast<std::uint32_t>(os2->ulCodePageRange1);
            face->FCodePageRange[1] = static_cast<std::uint32_t>(os2->ulCodePageRange2);
            haveCodePages = face->FCodePageRange[0] != 0;
        }
        if (os2->version >= 2) {
            u.CapHeight = os2->sCapHeight;
            u.XHeight = os2->sxHeight;
            u.DefaultChar = os2->usDefaultChar;
            u.BreakChar = os2->usBreakChar;
        }
        if ((os2->fsSelection & 0x201) != 0) { // ITALIC or OBLIQUE
            face->FItalic = true;
        }
    } else if ((ft->style_flags & FT_STYLE_FLAG_BOLD) != 0) {
        face->FWeight = 700;
    }
    if (post != nullptr) {
        u.ItalicAngle = static_cast<double>(post->italicAngle) / 65536.0;
        u.UnderlineThickness = post->underlineThickness;
        u.UnderlinePosition = post->underlinePosition;
        face->FFixedPitch = post->isFixedPitch != 0;
    }

    // hmtx, read whole: advances are then looked up without FreeType.
    int longMetrics = hhea != nullptr ? hhea->number_Of_HMetrics : 0;
    std::vector<std::uint8_t> hmtx = face->Table(FontTableTag("hmtx"));
    longMetrics = std::min<int>(longMetrics, static_cast<int>(hmtx.size() / 4));
    impl.Advances.resize(static_cast<std::size_t>(longMetrics));
    for (int i = 0; i < longMetrics; ++i) {
        auto p = static_cast<std::size_t>(i) * 4;
        impl.Advances[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>((hmtx[p] << 8) | hmtx[p + 1]);
    }
    std::size_t bearings =
        std::min<std::size_t>(static_cast<std::size_t>(face->FNumGlyphs),
                              static_cast<std::size_t>(longMetrics) +
                                  (hmtx.size() - static_cast<std::size_t>(longMetrics) * 4) / 2);
    impl.Bearings.resize(bearings);
    for (std::size_t g = 0; g < bearings; ++g) {
        std::size_t p = g < static_cast<std::size_t>(longMetrics)
                            ? g * 4 + 2
                            : static_cast<std::size_t>(longMetrics) * 4 +
                                  (g - static_cast<std::size_t>(longMetrics)) * 2;
        impl.Bearings[g] = static_cast<std::int16_t>((hmtx[p] << 8) | hmtx[p + 1]);
    }
    if (!face->FFixedPitch && !impl.Advances.empty()) {
        // One width for every glyph that has one (glyph 0 and empty glyphs aside) is fixed too.
        std::uint16_t first = 0;
        bool fixed = true;
        for (std::size_t g = 1; g < impl.Advances.size() && fixed; ++g) {
            if (impl.Advances[g] == 0) {
                continue;
            }
            if (first == 0) {
                first = impl.Advances[g];
            } else if (impl.Advances[g] != first) {
                fixed = false;
            }
        }
        face->FFixedPitch = fixed && first != 0;
    }

    // Character sets.
    if (haveCodePages) {
        for (int bit = 0; bit < 32; ++bit) {
            if ((face->FCodePageRange[0] & (1U << bit)) != 0 && CCodePageBitCharset[bit] >= 0) {
                face->FCharSets.push_back(CCodePageBitCharset[bit]);
            }
        }
    }
    if (face->FSymbol && std::find(face->FCharSets.begin(), face->FCharSets.end(),
                                   SYMBOL_CHARSET) == face->FCharSets.end()) {
        face->FCharSets.push_back(SYMBOL_CHARSET);
    }
    if (face->FCharSets.empty()) {
        face->FCharSets.push_back(ANSI_CHARSET);
    }
    face->FFamilyBits = FamilyFromPanose(u.Panose, face->FFixedPitch, u.FamilyClass);
    return face;
}

std::shared_ptr<const TFontFace> TFontFace::Open(const std::string& path, int index) {
    return TFontFaceLoader::Load(path, index);
}

TFontFace::~TFontFace() = default;

std::uint32_t TFontFace::GlyphIndex(char32_t c) const {
    std::lock_guard<std::mutex> lock(FImpl->Lock);
    FT_UInt g = FT_Get_Char_Index(FImpl->Face, c);
    if (g == 0 && FSymbol && c >= 0x20 && c <= 0xFF) {
        g = FT_Get_Char_Index(FImpl->Face, 0xF000 + c);
    }
    return g;
}

int TFontFace::GlyphAdvanceUnits(std::uint32_t glyph) const {
    const auto& adv = FImpl->Advances;
    if (adv.empty() || glyph >= static_cast<std::uint32_t>(FNumGlyphs)) {
        return 0;
    }
    return adv[std::min<std::size_t>(glyph, adv.size() - 1)];
}

int TFontFace::GlyphLeftSideBearing(std::uint32_t glyph) const {
    const auto& lsb = FImpl->Bearings;
    return glyph < lsb.size() ? lsb[glyph] : 0;
}

bool TFontFace::HasTable(std::uint32_t tag) const {
    return FindSfntTable(FImpl->Directory, tag) != nullptr;
}

std::vector<std::uint8_t> TFontFace::Table(std::uint32_t tag) const {
    const TSfntTableRecord* rec = FindSfntTable(FImpl->Directory, tag);
    if (rec == nullptr) {
        return {};
    }
    std::ifstream in(FPath, std::ios::binary);
    return ReadFileRange(in, rec->Offset, rec->Length);
}

} // namespace pressglint
