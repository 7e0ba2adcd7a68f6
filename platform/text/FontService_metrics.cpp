// Text and outline metrics, font data and character-set information of font objects.

#include "platform/text/FontService.h"

#include "platform/text/FontRegistry.h"
#include "platform/text/SfntReader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace pressglint {

namespace {

// A font-unit value in pixels at the font's em.
struct TScale {
    double S;
    explicit TScale(const TFontObject& f) : S(f.Em() / f.Face().UnitsPerEm()) {}
    int operator()(double units) const { return static_cast<int>(std::lround(units * S)); }
};

char16_t Char16(int v) {
    return static_cast<char16_t>(std::clamp(v, 0, 0xFFFF));
}

} // namespace

TEXTMETRICW GetTextMetricsW(const HFONT& font) {
    const TFontFace& face = font->Face();
    const auto& u = face.Metrics();
    TScale px(*font);
    TEXTMETRICW tm;
    tm.tmAscent = px(u.WinAscent);
    tm.tmDescent = px(u.WinDescent);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - static_cast<int>(std::lround(font->Em()));
    int hheaHeight = u.HheaAscender - u.HheaDescender;
    tm.tmExternalLeading =
        std::max(0, px(u.HheaLineGap - ((u.WinAscent + u.WinDescent) - hheaHeight)));
    tm.tmAveCharWidth = px(u.XAvgCharWidth);
    tm.tmMaxCharWidth = px(u.AdvanceWidthMax);
    tm.tmWeight = font->IsSyntheticBold() ? font->LogFont().lfWeight : face.Weight();
    tm.tmFirstChar = Char16(u.FirstCharIndex);
    tm.tmLastChar = Char16(u.LastCharIndex);
    tm.tmDefaultChar = Char16(u.DefaultChar);
    tm.tmBreakChar = Char16(u.BreakChar);
    tm.tmItalic = face.Italic() || font->LogFont().lfItalic;
    tm.tmUnderlined = font->LogFont().lfUnderline;
    tm.tmStruckOut = font->LogFont().lfStrikeOut;
    bool outlines = face.IsScalable();
    tm.tmPitchAndFamily =
        static_cast<std::uint8_t>(face.FamilyBits() | (outlines ? TMPF_VECTOR : 0) |
                                  (face.HasTrueTypeOutlines() ? TMPF_TRUETYPE : 0) |
                                  (face.IsFixedPitch() ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = font->CharSet();
    return tm;
}

bool GetOutlineTextMetricsW(const HFONT& font, OUTLINETEXTMETRICW& out) {
    const TFontFace& face = font->Face();
    const auto& u = face.Metrics();
    TScale px(*font);
    OUTLINETEXTMETRICW o;
    o.otmTextMetrics = GetTextMetricsW(font);
    const std::uint8_t* p = u.Panose;
    o.otmPanoseNumber = PANOSE{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]};
    o.otmfsSelection = static_cast<unsigned>(u.FsSelection);
    o.otmfsType = static_cast<unsigned>(u.FsType);
    o.otmItalicAngle = static_cast<int>(std::lround(u.ItalicAngle * 10));
    if (u.ItalicAngle != 0) {
        // rise over run of the slant, in font units
        o.otmsCharSlopeRise = face.UnitsPerEm();
        o.otmsCharSlopeRun = static_cast<int>(std::lround(
            -std::tan(u.ItalicAngle * 3.14159265358979323846 / 180) * face.UnitsPerEm()));
    }
    o.otmEMSquare = static_cast<unsigned>(face.UnitsPerEm());
    o.otmAscent = px(u.TypoAscender);
    o.otmDescent = px(u.TypoDescender);
    o.otmLineGap = static_cast<unsigned>(std::max(0, px(u.TypoLineGap)));
    o.otmsCapEmHeight = static_cast<unsigned>(std::max(0, px(u.CapHeight)));
    o.otmsXHeight = static_cast<unsigned>(std::max(0, px(u.XHeight)));
    o.otmrcFontBox = TRect{px(u.XMin), px(u.YMax), px(u.XMax), px(u.YMin)};
    o.otmMacAscent = px(u.HheaAscender);
    o.otmMacDescent = px(u.HheaDescender);
    o.otmMacLineGap = static_cast<unsigned>(std::max(0, px(u.HheaLineGap)));
    o.otmptSubscriptSizeX = px(u.SubscriptXSize);
    o.otmptSubscriptSizeY = px(u.SubscriptYSize);
    o.otmptSubscriptOffsetX = px(u.SubscriptXOffset);
    o.otmptSubscriptOffsetY = px(u.SubscriptYOffset);
    o.otmptSuperscriptSizeX = px(u.SuperscriptXSize);
    o.otmptSuperscriptSizeY = px(u.SuperscriptYSize);
    o.otmptSuperscriptOffsetX = px(u.SuperscriptXOffset);
    o.otmptSuperscriptOffsetY = px(u.SuperscriptYOffset);
    o.otmsStrikeoutSize = static_cast<unsigned>(std::max(0, px(u.StrikeoutSize)));
    o.otmsStrikeoutPosition = px(u.StrikeoutPosition);
    o.otmsUnderscoreSize = px(u.UnderlineThickness);
    o.otmsUnderscorePosition = px(u.UnderlinePosition);
    o.otmpFamilyName = font->Name();
    o.otmpStyleName = face.StyleName();
    o.otmpFaceName = face.FamilyName() + u" " + face.StyleName();
    o.otmpFullName = o.otmpFaceName;
    out = std::move(o);
    return true;
}

std::optional<std::vector<std::uint8_t>> GetFontData(const HFONT& font, std::uint32_t table,
                                                     std::size_t offset, std::size_t count) {
    const TFontFace& face = font->Face();
    if (!face.HasTrueTypeOutlines()) {
        return std::nullopt;
    }
    std::ifstream in(face.FilePath(), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (table == 0 || table == CTagCollection) {
        if (table == CTagCollection && !face.IsCollection()) {
            return std::nullopt;
        }
        in.seekg(0, std::ios::end);
        auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(0, in.tellg()));
        start = table == 0 ? face.DirectoryOffset() : 0;
        length = size - std::min(size, start);
    } else {
        TSfntFileInfo info = ReadSfntDirectory(in, face.FaceIndex());
        const TSfntTableRecord* rec = FindSfntTable(info.Tables, table);
        if (rec == nullptr) {
            return std::nullopt;
        }
        start = rec->Offset;
        length = rec->Length;
    }
    if (offset > length) {
        return std::nullopt;
    }
    std::uint64_t n = std::min<std::uint64_t>(length - offset, count);
    auto bytes = ReadFileRange(in, start + offset, n);
    if (bytes.size() != n) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<TFontFileView> MapFontFile(const HFONT& font) {
    const TFontFace& face = font->Face();
    if (!face.HasTrueTypeOutlines()) {
        return std::nullopt;
    }
    const int fd = ::open(face.FilePath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    void* map = MAP_FAILED;
    std::size_t size = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        size = static_cast<std::size_t>(st.st_size);
        map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (map == MAP_FAILED) {
        return std::nullopt;
    }
    TFontFileView view;
    view.Bytes = {static_cast<const std::uint8_t*>(map), size};
    view.Holder = std::shared_ptr<const void>(
        map, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
    return view;
}

int GetTextCharsetInfo(const HFONT& font, FONTSIGNATURE* sig) {
    if (sig != nullptr) {
        const TFontFace& face = font->Face();
        std::copy(face.UnicodeRanges(), face.UnicodeRanges() + 4, sig->fsUsb);
        std::copy(face.CodePageRanges(), face.CodePageRanges() + 2, sig->fsCsb);
    }
    return font->CharSet();
}

std::vector<TFontFamilyEntry> EnumFontFamiliesExW(std::u16string_view face, int charSet) {
    std::vector<TFontFamilyEntry> out;
    if (ResolveFamilyName(face).empty()) {
        return out;
    }
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, false, false, false, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, 0, 0, DEFAULT_PITCH, face);
    TEXTMETRICW tm = GetTextMetricsW(font);
    for (int set : font->Face().CharSets()) {
        if (charSet == DEFAULT_CHARSET || set == charSet) {
            out.push_back({std::u16string(face), set, tm.tmPitchAndFamily,
                           font->Face().HasTrueTypeOutlines()});
        }
    }
    return out;
}

} // namespace pressglint
