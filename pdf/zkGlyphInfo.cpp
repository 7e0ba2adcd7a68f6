#include "pdf/zkGlyphInfo.h"

#include "pdf/zkDocUsp10.h"
#include "pdf/zkMLang.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace pressglint {

namespace {

char16_t FoldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool IsSymbolFaceName(std::u16string_view name) {
    return name == u"Symbol" || name == u"Wingdings" || name == u"Wingdings 2" ||
           name == u"Wingdings 3" || name == u"Webdings" || name == u"Marlett";
}

/// Characters that a simple run writes as their own single byte: printable Latin-1, where
/// Windows-1252 and Unicode agree.
bool IsSimpleRunCharacter(char16_t c) {
    return (c >= 32 && c <= 126) || (c >= 160 && c <= 255);
}

/// Whether the face that serves `font` has a glyph for every visible character of `text`
/// (a cheap look at its character map before shaping with it). A lone surrogate is U+FFFD,
/// as the shaper reads it.
bool FaceHasCharacters(const HFONT& font, std::u16string_view text) {
    const auto& face = font->Face();
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        const bool invisible = c <= 0x20 || c == 0xA0 || (c >= 0x200B && c <= 0x200F) ||
                               (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (!invisible && face.GlyphIndex(c) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

bool SameFontName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

HFONT ServiceFontHandle(const TFont& font) {
    if (!font.Name.empty() && font.Name.front() == u'@') {
        TFont face = font;
        face.Name.erase(0, 1);
        return GetFontHandle(face);
    }
    return GetFontHandle(font);
}

std::u16string TzkMapFont::Key(std::u16string_view name) {
    std::u16string key(name);
    std::transform(key.begin(), key.end(), key.begin(), FoldCase);
    return key;
}

TzkMapFont::TzkMapFont() {
    FSysFontList = InstalledFontNames();
    const auto unicodeMs =
        std::find_if(FSysFontList.begin(), FSysFontList.end(),
                     [](const std::u16string& n) { return SameFontName(n, u"Arial Unicode MS"); });
    if (unicodeMs != FSysFontList.end()) {
        std::rotate(unicodeMs, unicodeMs + 1, FSysFontList.end());
    }
    if (IsFontInstalled(u"Courier New")) {
        FMappedFonts[Key(u"Courier")] = u"Courier New";
    }
    if (IsFontInstalled(u"Arial")) {
        FMappedFonts[Key(u"MS Sans Serif")] = u"Arial";
    }
}

void TzkMapFont::GetTrueTypeFont(std::u16string_view text, TFont& font) {
    if (!FLastAsked.empty() && font.Name == FLastAsked) {
        font.Name = FLastMapped; // the same name as the item before
        return;
    }
    const std::u16string asked = font.Name;
    GetTrueTypeFontOf(text, font);
    FLastAsked = asked;
    FLastMapped = font.Name;
}

void TzkMapFont::GetTrueTypeFontOf(std::u16string_view text, TFont& font) {
    const auto key = Key(font.Name);
    if (const auto found = FMappedFonts.find(key); found != FMappedFonts.end()) {
        font.Name = found->second;
        return;
    }
    if (!IsFontInstalled(font.Name) || !IsTrueType(font)) {
        TFont mapped = GetMappedFont(text, font);
        // The mapped face must itself have TrueType data: text in a font without a font
        // object would be named in the page and never written.
        if (!IsTrueType(mapped)) {
            mapped.Name = u"Arial";
        }
        FMappedFonts[key] = mapped.Name;
        font.Name = mapped.Name;
        return;
    }
    FMappedFonts[key] = font.Name;
}

int TzkMapFont::GetFontSize(const TFont& font) {
    const auto key = Key(font.Name);
    if (const auto found = FMappedFontSizeList.find(key);
        found != FMappedFontSizeList.end() && found->second.InputFontSize == font.Size) {
        return found->second.Font.Size;
    }
    const auto metrics = GetTextMetricsW(ServiceFontHandle(font));
    const int cellHeight = std::abs(font.Height());
    const int size = static_cast<int>(
        std::nearbyint((cellHeight - metrics.tmInternalLeading) * 72.0 / CPixelsPerInch));
    TzkFontSizeMapping mapping{font, font.Size};
    mapping.Font.Size = size;
    FMappedFontSizeList[key] = mapping;
    return size;
}

TFont TzkMapFont::GetDefaultFont() const {
    TFont font;
    font.Name = DefaultFontName();
    return font;
}

TFont TzkMapFont::GetMappedFont(std::u16string_view text, const TFont& font) {
    TFont result = font;
    result.Name = u"Arial";
    FLastMapFound = false;
    const auto& link = MLangFontLink();
    std::uint32_t fontCodePages = 0;
    LastResult = link.GetFontCodePages(ServiceFontHandle(font), fontCodePages);
    if (LastResult != CMLangOK) {
        return result;
    }
    std::uint32_t codePages = 0;
    std::size_t count = 0;
    LastResult = link.GetStrCodePages(text, fontCodePages, codePages, count);
    if (LastResult != CMLangOK) {
        return result;
    }
    PrevCodePages = codePages;
    const auto useDefault = [&] {
        const TFont def = GetDefaultFont();
        result.Name = def.Name;
        result.Charset = def.Charset;
    };
    if (codePages == 0) {
        // No code page holds the text (Devanagari, for one): its characters pick the face.
        std::u16string face;
        LastResult = link.MapFont(0, text, font, face);
        if (LastResult == CMLangOK) {
            result.Name = face;
            FLastMapFound = true;
        } else {
            useDefault();
        }
        return result;
    }
    if (const auto found = FHashCodePages.find(codePages); found != FHashCodePages.end()) {
        result.Name = found->second;
        FLastMapFound = true;
        return result;
    }
    std::u16string face;
    LastResult = link.MapFont(codePages, text.substr(0, count), font, face);
    if (LastResult == CMLangOK) {
        result.Name = face;
        FHashCodePages[codePages] = face;
        FLastMapFound = true;
    } else {
        useDefault();
    }
    return result;
}

TFont TzkMapFont::GetNextFontFromUsedList(const TFont& font, int& usedFontIndex) {
    const int count = static_cast<int>(AllUsedFonts.size());
    int k = count - usedFontIndex - 1;
    if (k >= 0 && AllUsedFonts[static_cast<std::size_t>(k)] == font.Name) {
        --k;
        ++usedFontIndex;
    }
    if (k < 0) {
        usedFontIndex = std::max(usedFontIndex, count);
        TFont def = GetDefaultFont();
        def.Size = font.Size;
        return def;
    }
    TFont result = font;
    result.Name = AllUsedFonts[static_cast<std::size_t>(k)];
    ++usedFontIndex;
    return result;
}

std::optional<TFont> TzkMapFont::GetNextInstalledFont(const TFont& font, int& index) {
    const int count = static_cast<int>(FSysFontList.size());
    if (index < 0 || index >= count) {
        return font;
    }
    while (index < count &&
           std::find(AllUsedFonts.begin(), AllUsedFonts.end(),
                     FSysFontList[static_cast<std::size_t>(index)]) != AllUsedFonts.end()) {
        ++index;
    }
    if (index >= count) {
        return std::nullopt;
    }
    TFont result = font;
    result.Name = FSysFontList[static_cast<std::size_t>(index)];
    ++index;
    return result;
}

bool TzkMapFont::IsLatinUnicodeRangePresent(const TFont& font) {
    if (!FLastLatinName.empty() && font.Name == FLastLatinName) {
        return FLastLatin;
    }
    const auto key = Key(font.Name);
    if (const auto found = FUnicodeSubRangeInfo.find(key); found != FUnicodeSubRangeInfo.end()) {
        FLastLatinName = font.Name;
        FLastLatin = found->second;
        return found->second;
    }
    FONTSIGNATURE signature;
    GetTextCharsetInfo(ServiceFontHandle(font), &signature);
    const bool latin = (signature.fsUsb[0] & 1u) != 0;
    FUnicodeSubRangeInfo[key] = latin;
    FLastLatinName = font.Name;
    FLastLatin = latin;
    if (!latin) {
        FUnicodeRangeMappedFonts[key] = font.Name;
    }
    return latin;
}

bool TzkMapFont::IsTrueType(const TFont& font) {
    HFONT handle;
    if (IsSymbolFaceName(font.Name)) {
        const HFONT measuring = ServiceFontHandle(font);
        const int width = GetTextExtentPoint32W(measuring, u"W").cx;
        handle = CreateFontW(font.Height() > 0 ? font.Height() : -std::abs(font.Height()), width, 0,
                             0, FW_NORMAL, false, false, false, SYMBOL_CHARSET, OUT_TT_ONLY_PRECIS,
                             0, 0, 0, font.Name);
    } else {
        handle = ServiceFontHandle(font);
    }
    return GetFontData(handle, 0, 0, 4).has_value();
}

void TzkStringAnalyzer::StringAnalyze(const std::u16string& text, TBiDiMode biDiMode,
                                      const TFont& font, const TzkScriptRunProc& callback,
                                      TzkMapFont& mapFont) {
    if (text.empty() || !callback) {
        return;
    }
    const bool rightToLeft = biDiMode == TBiDiMode::bdRightToLeft ||
                             biDiMode == TBiDiMode::bdRightToLeftNoAlign ||
                             biDiMode == TBiDiMode::bdRightToLeftReadingOnly;
    const bool latin = mapFont.IsLatinUnicodeRangePresent(font);
    // Printable Latin-1 from left to right is one Latin item that needs no complex
    // processing: one simple run, without asking the script services.
    if (!rightToLeft && latin && std::all_of(text.begin(), text.end(), IsSimpleRunCharacter)) {
        TzkRunInfo info;
        info.StartPos = 0;
        info.EndPos = static_cast<std::int32_t>(text.size());
        info.MappedFontName = font.Name;
        TzkGlyphInfoList none;
        callback(text, 0, 1, {}, info, none);
        return;
    }
    const auto items = ScriptItemize(text, rightToLeft);
    const int runCount = static_cast<int>(items.Items.size());
    HFONT baseHandle; // made when the first item needs shaping
    std::int32_t position = 0;

    for (int k = 0; k < runCount; ++k) {
        const auto& item = items.Items[static_cast<std::size_t>(items.VisualOrder[k])];
        const auto length = static_cast<std::size_t>(item.End - item.Start);
        const std::u16string chars = text.substr(static_cast<std::size_t>(item.Start), length);
        const bool complex = ScriptIsComplex(chars);
        TzkRunInfo info;
        info.StartPos = item.Start;
        info.EndPos = item.End;
        TzkGlyphInfoList glyphs;

        if (!rightToLeft && latin && !complex &&
            std::all_of(chars.begin(), chars.end(), IsSimpleRunCharacter)) {
            info.MappedFontName = font.Name;
            callback(chars, k, runCount, {}, info, glyphs);
            continue;
        }

        // Shape with the item font, then with fallback fonts until one has every glyph.
        TFont current = font;
        if (!baseHandle) {
            baseHandle = ServiceFontHandle(font);
        }
        HFONT handle = baseHandle;
        TShapedRun run;
        int usedIndex = 0;
        int installedIndex = 0;
        enum class Stage { UsedFonts, Mapped, Installed } stage = Stage::UsedFonts;
        bool shaped = false;
        const int installedCount = static_cast<int>(mapFont.SysFontList().size());
        while (true) {
            if (ScriptShape(handle, text, static_cast<std::size_t>(item.Start), length, item,
                            run) == TzkShapeResult::srOk) {
                shaped = true;
                break;
            }
            std::optional<TFont> next;
            while (!next) {
                if (stage == Stage::UsedFonts) {
                    const int count = static_cast<int>(mapFont.AllUsedFonts.size());
                    const int before = usedIndex;
                    int newest = count - before - 1;
                    if (newest >= 0 &&
                        mapFont.AllUsedFonts[static_cast<std::size_t>(newest)] == font.Name) {
                        --newest;
                    }
                    if (newest < 0) {
                        stage = Stage::Mapped;
                        continue;
                    }
                    TFont candidate = mapFont.GetNextFontFromUsedList(font, usedIndex);
                    if (!candidate.Name.empty() && candidate.Name.front() == u'@' &&
                        (font.Name.empty() || font.Name.front() != u'@')) {
                        candidate.Name.erase(0, 1);
                    }
                    if (!SameFontName(candidate.Name, font.Name)) {
                        next = candidate;
                    }
                } else if (stage == Stage::Mapped) {
                    stage = Stage::Installed;
                    TFont mapped = mapFont.GetMappedFont(chars, font);
                    if (mapFont.LastMapFound() && !SameFontName(mapped.Name, font.Name)) {
                        next = mapped;
                    }
                } else {
                    if (installedIndex >= installedCount) {
                        break;
                    }
                    next = mapFont.GetNextInstalledFont(font, installedIndex);
                    if (!next) {
                        break;
                    }
                }
                // A face that lacks a visible character cannot shape the item: skip it
                // without shaping.
                if (next && !FaceHasCharacters(ServiceFontHandle(*next), chars)) {
                    next.reset();
                }
            }
            if (!next) {
                break; // no font shows the item
            }
            current = *next;
            handle = ServiceFontHandle(current);
            info.IsFontMapped = true;
        }
        if (!shaped) {
            continue; // the item is not reported
        }

        info.MappedFontName = current.Name;
        info.ScriptProcessingRequired = true;
        if (complex) {
            info.GlyphType.Include(TzkGlyphType::gdComplex);
        } else if (run.Glyphs.size() < chars.size()) {
            info.GlyphType.Include(TzkGlyphType::gdLigature);
        }
        if (item.IsRightToLeft()) {
            info.GlyphType.Include(TzkGlyphType::gdRTL);
        }
        if (std::find(mapFont.AllUsedFonts.begin(), mapFont.AllUsedFonts.end(), current.Name) ==
            mapFont.AllUsedFonts.end()) {
            mapFont.AllUsedFonts.push_back(current.Name);
        }
        glyphs.reserve(run.Glyphs.size());
        info.VisAttr.reserve(run.Glyphs.size());
        for (const auto& g : run.Glyphs) {
            TzkGlyphInfo glyph;
            glyph.ID = g.Id;
            glyph.AdvWidth = g.Advance;
            glyph.ABCWidth = TzkABCWidth{g.A, g.B, g.C};
            glyph.XOffset = g.XOffset;
            glyph.YOffset = g.YOffset;
            glyph.Position = position++;
            glyph.FontName = current.Name;
            glyphs.push_back(std::move(glyph));
            TzkScriptVisAttrs attrs;
            if (g.ClusterStart) {
                attrs.Include(TzkScriptVisAttr::svClusterStart);
            }
            if (g.Diacritic) {
                attrs.Include(TzkScriptVisAttr::svDiacritic);
            }
            if (g.ZeroWidth) {
                attrs.Include(TzkScriptVisAttr::svZeroWidth);
            }
            info.VisAttr.push_back(attrs);
        }
        callback(chars, k, runCount, run.LogClust, info, glyphs);
    }
}

} // namespace pressglint
