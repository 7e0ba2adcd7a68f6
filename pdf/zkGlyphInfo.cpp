#include "pdf/zkGlyphInfo.h"

#include "pdf/zkDocUsp10.h"
#include "pdf/zkMLang.h"
#include "platform/text/FontLinking.h"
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

/// Whether the face that serves `font` has a glyph for every character of `text` that is
/// shown: spaces too, but not control characters or default-ignorable ones, which show as
/// nothing anyway.
bool FaceShowsCluster(const HFONT& font, std::u16string_view text) {
    const auto& face = font->Face();
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextCodePoint(text, i);
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        if (!control && !IsIgnorableCharacter(c) && face.GlyphIndex(c) == 0) {
            return false;
        }
    }
    return true;
}

/// The fallback fonts for the characters `chars` of an item in `font`, in the order they are
/// tried: the fonts already used (newest first, without `font`), the font linking's choice
/// for the characters, then the installed fonts. Only faces that have every visible
/// character are given.
class TzkFallbackFonts {
public:
    TzkFallbackFonts(std::u16string_view chars, const TFont& font, TzkMapFont& mapFont)
        : FChars(chars), FFont(font), FMap(mapFont) {}

    std::optional<TFont> Next() {
        const int installedCount = static_cast<int>(FMap.SysFontList().size());
        std::optional<TFont> next;
        while (!next) {
            if (FStage == TStage::UsedFonts) {
                const int count = static_cast<int>(FMap.AllUsedFonts.size());
                int newest = count - FUsedIndex - 1;
                if (newest >= 0 &&
                    FMap.AllUsedFonts[static_cast<std::size_t>(newest)] == FFont.Name) {
                    --newest;
                }
                if (newest < 0) {
                    FStage = TStage::Mapped;
                    continue;
                }
                TFont candidate = FMap.GetNextFontFromUsedList(FFont, FUsedIndex);
                if (!candidate.Name.empty() && candidate.Name.front() == u'@' &&
                    (FFont.Name.empty() || FFont.Name.front() != u'@')) {
                    candidate.Name.erase(0, 1);
                }
                if (!SameFontName(candidate.Name, FFont.Name)) {
                    next = candidate;
                }
            } else if (FStage == TStage::Mapped) {
                FStage = TStage::Installed;
                TFont mapped = FMap.GetMappedFont(std::u16string(FChars), FFont);
                if (FMap.LastMapFound() && !SameFontName(mapped.Name, FFont.Name)) {
                    next = mapped;
                }
            } else {
                // Before the first installed face is opened: whether any has the characters
                // at all (a character that no face has would open every one).
                if (FInstalledIndex == 0 && !InstalledFaceHasCharacters(FChars)) {
                    return std::nullopt;
                }
                if (FInstalledIndex >= installedCount) {
                    return std::nullopt;
                }
                next = FMap.GetNextInstalledFont(FFont, FInstalledIndex);
                if (!next) {
                    return std::nullopt;
                }
            }
            // A face that lacks a visible character cannot show the characters: skipped
            // without shaping.
            if (next && !FaceHasCharacters(ServiceFontHandle(*next), FChars)) {
                next.reset();
            }
        }
        return next;
    }

private:
    enum class TStage { UsedFonts, Mapped, Installed };
    std::u16string_view FChars;
    const TFont& FFont;
    TzkMapFont& FMap;
    TStage FStage = TStage::UsedFonts;
    int FUsedIndex = 0;
    int FInstalledIndex = 0;
};

/// One run found by the analyser, kept until the number of runs is known.
struct TzkFoundRun {
    std::u16string Text;
    std::vector<std::uint16_t> LogClust;
    TzkRunInfo Info;
    TzkGlyphInfoList Glyphs;
};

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

std::u16string TzkMapFont::ClusterKey(const TFont& font, std::u16string_view cluster) {
    std::u16string key = Key(font.Name);
    key += u'\0';
    key += static_cast<char16_t>(font.Style);
    key += cluster;
    return key;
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
    // Simple runs need a font with Basic Latin, and text that is not shaped typographically.
    const bool simpleRuns = !FTypographicShaping && mapFont.IsLatinUnicodeRangePresent(font);
    const TShapingStyle style =
        FTypographicShaping ? TShapingStyle::ssTypographic : TShapingStyle::ssPlain;
    // Printable Latin-1 from left to right is one Latin item that needs no complex
    // processing: one simple run, without asking the script services.
    if (!rightToLeft && simpleRuns &&
        std::all_of(text.begin(), text.end(), [](char16_t c) { return IsPrintableLatin1(c); })) {
        TzkRunInfo info;
        info.StartPos = 0;
        info.EndPos = static_cast<std::int32_t>(text.size());
        info.MappedFontName = font.Name;
        TzkGlyphInfoList none;
        callback(text, 0, 1, {}, info, none);
        return;
    }
    const auto items = ScriptItemize(text, rightToLeft);
    HFONT baseHandle; // made when the first item needs shaping
    std::int32_t position = 0;
    std::vector<TzkFoundRun> found;

    // A glyph run of characters [start, start + length) of `item`, shaped with `shaping`.
    const auto addShaped = [&](const TScriptItem& item, std::size_t start, std::size_t length,
                               const TFont& shaping, const TShapedRun& run,
                               std::vector<char32_t> missing) {
        TzkFoundRun& out = found.emplace_back();
        out.Text = text.substr(start, length);
        out.LogClust = run.LogClust;
        TzkRunInfo& info = out.Info;
        info.StartPos = static_cast<std::int32_t>(start);
        info.EndPos = static_cast<std::int32_t>(start + length);
        info.IsFontMapped = !SameFontName(shaping.Name, font.Name);
        info.MappedFontName = shaping.Name;
        info.ScriptProcessingRequired = true;
        info.MissingCharacters = std::move(missing);
        if (ScriptIsComplex(out.Text)) {
            info.GlyphType.Include(TzkGlyphType::gdComplex);
        } else if (run.Glyphs.size() < length) {
            info.GlyphType.Include(TzkGlyphType::gdLigature);
        }
        if (item.IsRightToLeft()) {
            info.GlyphType.Include(TzkGlyphType::gdRTL);
        }
        if (std::find(mapFont.AllUsedFonts.begin(), mapFont.AllUsedFonts.end(), shaping.Name) ==
            mapFont.AllUsedFonts.end()) {
            mapFont.AllUsedFonts.push_back(shaping.Name);
        }
        out.Glyphs.reserve(run.Glyphs.size());
        info.VisAttr.reserve(run.Glyphs.size());
        for (const auto& g : run.Glyphs) {
            TzkGlyphInfo glyph;
            glyph.ID = g.Id;
            glyph.AdvWidth = g.Advance;
            glyph.ABCWidth = TzkABCWidth{g.A, g.B, g.C};
            glyph.XOffset = g.XOffset;
            glyph.YOffset = g.YOffset;
            glyph.Position = position++;
            glyph.FontName = shaping.Name;
            out.Glyphs.push_back(std::move(glyph));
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
    };

    for (const int index : items.VisualOrder) {
        const auto& item = items.Items[static_cast<std::size_t>(index)];
        const auto start = static_cast<std::size_t>(item.Start);
        const auto length = static_cast<std::size_t>(item.End - item.Start);
        const std::u16string_view chars = std::u16string_view(text).substr(start, length);
        const bool complex = ScriptIsComplex(chars);

        if (!rightToLeft && simpleRuns && !complex &&
            std::all_of(chars.begin(), chars.end(),
                        [](char16_t c) { return IsPrintableLatin1(c); })) {
            TzkFoundRun& out = found.emplace_back();
            out.Text = std::u16string(chars);
            out.Info.StartPos = item.Start;
            out.Info.EndPos = item.End;
            out.Info.MappedFontName = font.Name;
            continue;
        }
        if (!baseHandle) {
            baseHandle = ServiceFontHandle(font);
        }
        TShapedRun run;
        if (ScriptShape(baseHandle, text, start, length, item, run, style) ==
            TzkShapeResult::srOk) {
            addShaped(item, start, length, font, run, {});
            continue;
        }
        // A complex item is shaped whole with the first fallback face that shows it, so that
        // its letters join and reorder within one face.
        bool shaped = false;
        if (complex) {
            TzkFallbackFonts fallbacks(chars, font, mapFont);
            for (auto next = fallbacks.Next(); next && !shaped; next = fallbacks.Next()) {
                if (ScriptShape(ServiceFontHandle(*next), text, start, length, item, run, style) ==
                    TzkShapeResult::srOk) {
                    addShaped(item, start, length, *next, run, {});
                    shaped = true;
                }
            }
        }
        if (shaped) {
            continue;
        }
        // Otherwise a face per character (cluster); runs of the same face are shaped together.
        const bool baseShapes = ScriptFaceOf(baseHandle) != nullptr;
        const auto clusters = TextClusters(text, start, start + length);
        const auto clusterText = [&](std::size_t i) {
            return std::u16string_view(text).substr(clusters[i].Start,
                                                    clusters[i].End - clusters[i].Start);
        };
        const auto shows = [](const TFont& f, std::u16string_view c) {
            return FaceShowsCluster(ServiceFontHandle(f), c);
        };
        // The first fallback face that has the characters (looked for once per document when
        // none has them).
        const auto fallbackFor = [&](std::u16string_view c) -> std::optional<TFont> {
            if (mapFont.NoFaceHas.count(std::u16string(c)) != 0) {
                return std::nullopt;
            }
            std::u16string key = TzkMapFont::ClusterKey(font, c);
            if (const auto known = mapFont.ClusterFonts.find(key);
                known != mapFont.ClusterFonts.end()) {
                return known->second;
            }
            TzkFallbackFonts fallbacks(c, font, mapFont);
            for (auto next = fallbacks.Next(); next; next = fallbacks.Next()) {
                if (shows(*next, c) && ScriptFaceOf(ServiceFontHandle(*next))) {
                    // Later characters look in this face first.
                    if (std::find(mapFont.AllUsedFonts.begin(), mapFont.AllUsedFonts.end(),
                                  next->Name) == mapFont.AllUsedFonts.end()) {
                        mapFont.AllUsedFonts.push_back(next->Name);
                    }
                    mapFont.ClusterFonts.emplace(std::move(key), *next);
                    return next;
                }
            }
            mapFont.NoFaceHas.emplace(c);
            return std::nullopt;
        };
        // Letters first: the item font when it has them, else a fallback face.
        std::vector<std::optional<TFont>> fonts(clusters.size());
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            if (!clusters[i].Neutral) {
                fonts[i] = baseShapes && FaceShowsCluster(baseHandle, clusterText(i))
                               ? std::optional<TFont>(font)
                               : fallbackFor(clusterText(i));
            }
        }
        // Then neutral characters: in the font on both sides of them when it is the same,
        // else in the item font, else in the font before or after them. A character no face
        // has is the .notdef glyph of the font before it (else after it, else the item font).
        std::vector<char> missing(clusters.size(), 0);
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            if (fonts[i]) {
                continue;
            }
            const std::optional<TFont> before = i > 0 ? fonts[i - 1] : std::nullopt;
            std::optional<TFont> after;
            for (std::size_t j = i + 1; j < clusters.size() && !after; ++j) {
                if (!clusters[j].Neutral) {
                    after = fonts[j];
                }
            }
            if (clusters[i].Neutral) {
                const auto c = clusterText(i);
                if (before && after && SameFontName(before->Name, after->Name) &&
                    shows(*before, c)) {
                    fonts[i] = before;
                } else if (baseShapes && FaceShowsCluster(baseHandle, c)) {
                    fonts[i] = font;
                } else if (before && shows(*before, c)) {
                    fonts[i] = before;
                } else if (after && shows(*after, c)) {
                    fonts[i] = after;
                } else {
                    fonts[i] = fallbackFor(c);
                }
            }
            if (!fonts[i]) {
                missing[i] = 1;
                fonts[i] = before ? before : after ? after : font;
            }
        }
        struct TPart {
            std::size_t Start, End;
            TFont Font;
            std::vector<char32_t> Missing;
        };
        std::vector<TPart> parts;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            if (parts.empty() || !SameFontName(parts.back().Font.Name, fonts[i]->Name)) {
                parts.push_back(TPart{clusters[i].Start, clusters[i].End, *fonts[i], {}});
            }
            parts.back().End = clusters[i].End;
            if (missing[i]) {
                std::size_t at = 0;
                parts.back().Missing.push_back(NextCodePoint(clusterText(i), at));
            }
        }
        // In visual order: the parts of a right-to-left item from its logical end.
        if (item.IsRightToLeft()) {
            std::reverse(parts.begin(), parts.end());
        }
        for (auto& part : parts) {
            const HFONT handle = ServiceFontHandle(part.Font);
            if (ScriptShape(handle, text, part.Start, part.End - part.Start, item, run, style) ==
                TzkShapeResult::srNoTrueTypeData) {
                continue; // no face shapes the part
            }
            addShaped(item, part.Start, part.End - part.Start, part.Font, run,
                      std::move(part.Missing));
        }
    }
    const int runCount = static_cast<int>(found.size());
    for (int k = 0; k < runCount; ++k) {
        TzkFoundRun& r = found[static_cast<std::size_t>(k)];
        callback(r.Text, k, runCount, r.LogClust, r.Info, r.Glyphs);
    }
}

} // namespace pressglint
