// What a TzkPDFFont takes from the font service: its metrics and widths (from a copy of the
// font at 1000 points, so that pixels converted to points are thousandths of the em), whether
// it is TrueType, and its font file.

#include "pdf/zkPDFFont3.h"

#include "pdf/zkCstPDFEng.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pressglint {

namespace {

constexpr double CPixelsToPoints = 72.0 / CScreenPixelsPerInch;

/// Faces whose fonts are made with the symbol character set.
bool IsSymbolFace(std::u16string_view name) {
    for (std::u16string_view face :
         {u"Symbol", u"Wingdings", u"Wingdings 2", u"Wingdings 3", u"Webdings", u"Marlett"}) {
        if (name == face) {
            return true;
        }
    }
    return false;
}

/// The face name the service is asked for: a vertical-writing name ("@Face") is served by
/// the face itself.
std::u16string ServiceName(const std::u16string& name) {
    return !name.empty() && name.front() == u'@' ? name.substr(1) : name;
}

/// The font at 1000 points with the font's name, character set, pitch and style; for the
/// symbol faces a font of that height, the width of "W", weight 400 and the symbol
/// character set.
HFONT MeasuringFont(const TFont& font) {
    TFont measuring = font;
    measuring.Name = ServiceName(font.Name);
    measuring.Size = 1000;
    HFONT hf = GetFontHandle(measuring);
    if (IsSymbolFace(measuring.Name)) {
        const int width = GetTextExtentPoint32W(hf, u"W").cx;
        hf = CreateFontW(hf->LogFont().lfHeight, width, 0, 0, FW_NORMAL, false, false, false,
                         SYMBOL_CHARSET, OUT_TT_ONLY_PRECIS, 0, 0, 0, measuring.Name);
    }
    return hf;
}

std::int32_t RoundEven(double v) {
    return static_cast<std::int32_t>(std::nearbyint(v));
}

/// The character sets the font test considers.
bool IsListedCharSet(int cs) {
    switch (cs) {
    case ANSI_CHARSET:
    case SYMBOL_CHARSET:
    case MAC_CHARSET:
    case SHIFTJIS_CHARSET:
    case HANGUL_CHARSET:
    case JOHAB_CHARSET:
    case GB2312_CHARSET:
    case CHINESEBIG5_CHARSET:
    case GREEK_CHARSET:
    case TURKISH_CHARSET:
    case VIETNAMESE_CHARSET:
    case HEBREW_CHARSET:
    case ARABIC_CHARSET:
    case BALTIC_CHARSET:
    case RUSSIAN_CHARSET:
    case THAI_CHARSET:
    case EASTEUROPE_CHARSET:
    case OEM_CHARSET:
        return true;
    default:
        return false;
    }
}

/// The face exists in the font's character set (DEFAULT_CHARSET: that of the ANSI code page,
/// or any when the face has only one).
bool HasCharSet(const TFont& font) {
    std::vector<int> sets;
    for (const TFontFamilyEntry& e : EnumFontFamiliesExW(ServiceName(font.Name))) {
        if (IsListedCharSet(e.CharSet)) {
            sets.push_back(e.CharSet);
        }
    }
    int wanted = font.Charset;
    if (wanted == DEFAULT_CHARSET) {
        if (sets.size() == 1) {
            return true;
        }
        wanted = CodePageToCharSet(GetACP());
    }
    return std::find(sets.begin(), sets.end(), wanted) != sets.end();
}

} // namespace

TzkPDFFont::TzkPDFFont(const TFont& font, int fontObjRef, bool isCID, bool subset, bool charset)
    : FFont(font), FSubset(subset),
      FFontEncoding(isCID ? TzkFontEncoding::feCID : TzkFontEncoding::feWinAnsi) {
    FFontInfo.FfiFontObjRef = fontObjRef;
    const int size = std::abs(font.Size);
    FFontInfo.FfiStrikeoutSize = size / 20;
    FFontInfo.FfiStrikeoutPosition = std::abs(font.Height()) / 5;
    FFontInfo.FfiUnderscoreSize = size / 10;
    FFontInfo.FfiUnderscorePosition = -1;
    ReadMetrics(charset);

    std::u16string name;
    for (char16_t c : font.Name) {
        if (c != u' ') {
            name += c;
        }
    }
    if (font.Name != u"Symbol") {
        // An emboldened regular face is named as the regular program it embeds.
        const bool bold = (font.Style & TFontStyles(TFontStyle::fsBold)) != 0 && !FSyntheticBold;
        const bool italic = (font.Style & TFontStyles(TFontStyle::fsItalic)) != 0;
        if (bold || italic) {
            name += u",";
        }
        if (bold) {
            name += u"Bold";
        }
        if (italic) {
            name += u"Italic";
        }
    }
    FBaseFont = Utf16ToUtf8(name);
}

TzkPDFFont::~TzkPDFFont() = default;

void TzkPDFFont::ReadMetrics(bool charset) {
    TzkPDFFontInfo& info = FFontInfo;
    FServiceFont = MeasuringFont(FFont);
    const HFONT& hf = FServiceFont;
    const TEXTMETRICW tm = GetTextMetricsW(hf);
    FSyntheticBold = hf->IsSyntheticBold();
    FFsType = hf->Face().Metrics().FsType;
    if (hf->Face().NumGlyphs() > 0) {
        FNextCID = static_cast<std::uint32_t>(hf->Face().NumGlyphs());
    }
    const bool trueType = (tm.tmPitchAndFamily & TMPF_TRUETYPE) != 0 &&
                          GetFontData(hf, 0, 0, 12).has_value() && (!charset || HasCharSet(FFont));
    // A face without TrueType outlines (CFF) is never written as a TrueType font.
    info.FfiType = trueType ? TzkFontType::ftTrueType : TzkFontType::ftType1;
    // The service sets TMPF_FIXED_PITCH for variable-pitch faces.
    info.FfiIsFixedPitch = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;

    if (info.FfiIsFixedPitch) {
        info.FfiMaxWidth = RoundEven(GetTextExtentPoint32W(hf, u" ").cx * CPixelsToPoints);
    } else {
        info.FfiMaxWidth = RoundEven(tm.tmMaxCharWidth * CPixelsToPoints);
    }
    // The width of each code is that of the character the code stands for in WinAnsi (a
    // symbol face looks the code up itself).
    const bool symbol = hf->Face().IsSymbolEncoded();
    for (int code = 32; code <= 255; ++code) {
        const char16_t c =
            symbol ? static_cast<char16_t>(code) : AnsiCharToWide(static_cast<std::uint8_t>(code));
        info.FfiWidths[static_cast<std::size_t>(code - 32)] =
            RoundEven(GetTextExtentPoint32W(hf, std::u16string_view(&c, 1)).cx * CPixelsToPoints);
    }

    const int family = tm.tmPitchAndFamily & 0xF0;
    info.FfiFlags = 0;
    if (info.FfiIsFixedPitch) {
        info.FfiFlags |= 1;
    }
    if (family == FF_ROMAN) {
        info.FfiFlags |= 2;
    }
    info.FfiFlags |= tm.tmCharSet == SYMBOL_CHARSET ? 4 : 32;
    if (family == FF_SCRIPT) {
        info.FfiFlags |= 8;
    }
    if (tm.tmItalic) {
        info.FfiFlags |= 64;
    }

    info.FfiAscent = tm.tmAscent * CPixelsToPoints;
    info.FfiDescent = -std::abs(tm.tmDescent) * CPixelsToPoints;
    info.FfiCapHeight = info.FfiAscent;
    info.FfiAvgWidth = RoundEven(tm.tmAveCharWidth * CPixelsToPoints);
    info.FfiFontBBox.Top = RoundEven(info.FfiAscent);
    info.FfiFontBBox.Right = info.FfiMaxWidth;
    info.FfiFontBBox.Bottom = RoundEven(info.FfiDescent);

    OUTLINETEXTMETRICW otm;
    if (trueType && GetOutlineTextMetricsW(hf, otm)) {
        info.FfiItalicAngle = otm.otmItalicAngle / 10;
        info.FfiStemV = 78;
        const double size = std::abs(FFont.Size);
        auto points = [&](double metric) { return size * (metric * CPixelsToPoints) / 1000; };
        info.FfiStrikeoutSize = points(otm.otmsStrikeoutSize);
        info.FfiStrikeoutPosition = points(otm.otmsStrikeoutPosition);
        info.FfiUnderscoreSize = points(otm.otmsUnderscoreSize);
        info.FfiUnderscorePosition = points(otm.otmsUnderscorePosition);
    }
}

std::int32_t TzkPDFFont::ProgramWidth(int code) const {
    const auto& face = FServiceFont->Face();
    const char16_t c = face.IsSymbolEncoded() ? static_cast<char16_t>(code)
                                              : AnsiCharToWide(static_cast<std::uint8_t>(code));
    const std::uint32_t glyph = face.GlyphIndex(c);
    const std::int32_t measured = FFontInfo.FfiWidths[static_cast<std::size_t>(code - 32)];
    return glyph == 0 ? measured : ProgramGlyphWidth(glyph, measured);
}

std::int32_t TzkPDFFont::ProgramGlyphWidth(std::uint32_t glyph, std::int32_t measured) const {
    const auto& face = FServiceFont->Face();
    if (face.UnitsPerEm() <= 0) {
        return measured;
    }
    return static_cast<std::int32_t>(
        std::lround(face.GlyphAdvanceUnits(glyph) * 1000.0 / face.UnitsPerEm()));
}

bool TzkPDFFont::EmbeddingAllowed() const {
    const bool restricted = (FFsType & 0x0002) != 0 && (FFsType & 0x000C) == 0;
    return !restricted && (FFsType & 0x0200) == 0;
}

TzkFontProgram TzkPDFFont::ProgramToWrite(TzkTTFontEmbedding embedding, bool excluded) const {
    const bool none = embedding == TzkTTFontEmbedding::etfNone || excluded;
    const bool subset = embedding == TzkTTFontEmbedding::etfSubset && FSubset;
    if (FFontEncoding == TzkFontEncoding::feWinAnsi) {
        return none ? TzkFontProgram::fpNone
                    : (subset ? TzkFontProgram::fpSubset : TzkFontProgram::fpWhole);
    }
    if (!EmbeddingAllowed()) {
        return TzkFontProgram::fpNone;
    }
    return (none || subset) && SubsettingAllowed() ? TzkFontProgram::fpSubset
                                                   : TzkFontProgram::fpWhole;
}

std::uint32_t TzkPDFFont::NominalGlyph(std::u16string_view c) const {
    std::size_t i = 0;
    return FServiceFont->Face().GlyphIndex(c.empty() ? 0 : NextCodePoint(c, i));
}

TFontFileView TzkPDFFont::OwnedFontFile(std::vector<std::uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    TFontFileView view;
    view.Bytes = *owned;
    view.Holder = std::move(owned);
    return view;
}

TFontFileView TzkPDFFont::ReadFontFile() {
    const HFONT& hf = FServiceFont;
    const TFontFace& face = hf->Face();
    if (!face.HasTrueTypeOutlines()) {
        return {};
    }
    auto file = MapFontFile(hf);
    if (!file) {
        return {};
    }
    if (face.IsCollection()) {
        // A font program holds one font: the member is taken out of its collection.
        return OwnedFontFile(ExtractCollectionFont(file->Bytes, face.DirectoryOffset()));
    }
    return std::move(*file);
}

const TzkPDFFont::TzkFontFileData* TzkPDFFont::FontData() {
    if (FFontDataRead) {
        return FFontData.get();
    }
    FFontDataRead = true;
    if (!IsTrueType()) {
        return nullptr;
    }
    TFontFileView file;
    try {
        file = ReadFontFile();
        // Empty, damaged or CFF data is never embedded.
        if (file.Bytes.empty() || IsFontCollection(file.Bytes) ||
            !TzkSfntFont(file.Bytes).HasTrueTypeOutlines()) {
            return nullptr;
        }
    } catch (const EFontDataError&) {
        return nullptr;
    }
    FFontData = std::make_unique<TzkFontFileData>(std::move(file));
    return FFontData.get();
}

std::set<std::uint16_t> TzkPDFFont::RequestedGlyphs() {
    if (FFontEncoding == TzkFontEncoding::feCID) {
        return FUsedGlyphs;
    }
    std::set<std::uint16_t> glyphs;
    const TzkFontFileData* data = FontData();
    if (!data) {
        return glyphs;
    }
    // The reader shows code b with the glyph of WinAnsi character b from the Unicode map,
    // or for a symbol map the glyph at 0xF000 + b.
    const TzkSfntFont font(data->Bytes);
    const bool symbol = SfntIsSymbolEncoded(font);
    auto add = [&](char16_t c) {
        const int code = WideCharToAnsi(c);
        if (code < 0) {
            return;
        }
        const std::uint16_t g =
            SfntGlyphOfChar(font, symbol ? static_cast<std::uint32_t>(code) : std::uint32_t(c));
        if (g != 0) {
            glyphs.insert(g);
        }
    };
    for (unsigned c = 0; c < FIncludedLatin1.size(); ++c) {
        if (FIncludedLatin1.test(c)) {
            add(static_cast<char16_t>(c));
        }
    }
    for (char16_t c : FIncludedCharCode) {
        add(c);
    }
    return glyphs;
}

std::vector<std::uint16_t> TzkPDFFont::SubsetGlyphs() {
    if (!FSubsetGlyphs.empty()) {
        return FSubsetGlyphs;
    }
    const std::set<std::uint16_t> requested = RequestedGlyphs();
    return {requested.begin(), requested.end()};
}

void TzkPDFFont::GetFontFile2(TMemoryStream& stream) {
    if (const TzkFontFileData* data = FontData()) {
        stream.Write(data->Bytes.data(), data->Bytes.size());
    }
}

void TzkPDFFont::GetFontFile2Subset(TMemoryStream& stream) {
    const TzkFontFileData* data = FontData();
    if (!data) {
        return;
    }
    try {
        TzkSubsetResult subset = SubsetTrueTypeFont(TzkSfntFont(data->Bytes), RequestedGlyphs());
        FSubsetGlyphs = std::move(subset.Glyphs);
        if (!subset.Data.empty() && subset.Data.size() < data->Bytes.size()) {
            stream.Write(subset.Data.data(), subset.Data.size());
            return;
        }
    } catch (const EFontDataError&) {
        // not subset: the whole font follows
    }
    stream.Write(data->Bytes.data(), data->Bytes.size());
}

} // namespace pressglint
