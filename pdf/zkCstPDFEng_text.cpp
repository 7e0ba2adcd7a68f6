// TzkCustomPDFEngine: text items. Each item's font is mapped to an installed TrueType font,
// its line is split into runs by the script analyser, the runs are collected, measured and
// placed (character spacing, right-to-left and right alignment), and each run is written as
// a text object with its font resource (zkCstPDFEng_textrun.cpp). Fonts are written by
// Finish.

#include "pdf/zkCstPDFEng.h"

#include "engine/zkTextItems.h"
#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/Shaping.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pressglint {

bool IsNameInList(const std::vector<std::u16string>& list, std::u16string_view name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::u16string& n) { return SameFontName(n, name); });
}

std::string TzkCustomPDFEngine::ConvertDelimiters(std::string_view name) {
    return PDFNameEscape(name);
}

void TzkCustomPDFEngine::SetFontEmbedExcludeList(const std::vector<std::u16string>& names) {
    FFontEmbedExcludeList = names;
}

bool TzkCustomPDFEngine::IsFontEmbedExcluded(std::u16string_view name) const {
    return IsNameInList(FFontEmbedExcludeList, name);
}

TzkMapFont& TzkCustomPDFEngine::MapFont() const {
    if (!FMapFont) {
        FMapFont = std::make_unique<TzkMapFont>();
    }
    return *FMapFont;
}

std::vector<TzkTextFacePart> TzkCustomPDFEngine::FontForText(const std::u16string& text,
                                                             const TFont& font) {
    TFont mapped = font;
    MapFont().GetTrueTypeFont(text, mapped);
    mapped.Size = 1000; // the measuring font of EncodeText
    std::vector<TzkTextFacePart> parts;
    const auto add = [&parts](std::size_t start, std::size_t length, const std::u16string& face) {
        parts.push_back({static_cast<int>(start), static_cast<int>(length), face});
    };
    TzkStringAnalyzer analyzer;
    analyzer.SetTypographicShaping(PDFPreferences().TypographicShaping());
    analyzer.StringAnalyze(
        text, TBiDiMode::bdLeftToRight, mapped,
        [&](const std::u16string& runText, int, int, const std::vector<std::uint16_t>&,
            const TzkRunInfo& info, TzkGlyphInfoList&) {
            // The run's missing characters are listed in order: each is a part of its own.
            std::size_t next = 0;
            for (std::size_t i = 0; i < runText.size();) {
                const std::size_t start = i;
                const char32_t c = NextCodePoint(runText, i);
                const bool missing =
                    next < info.MissingCharacters.size() && info.MissingCharacters[next] == c;
                next += missing ? 1 : 0;
                add(info.StartPos + start, i - start, missing ? u"" : info.MappedFontName);
            }
        },
        MapFont());
    std::sort(parts.begin(), parts.end(),
              [](const TzkTextFacePart& a, const TzkTextFacePart& b) { return a.Start < b.Start; });
    std::vector<TzkTextFacePart> merged;
    for (auto& part : parts) {
        if (!merged.empty() && merged.back().FaceName == part.FaceName &&
            merged.back().Start + merged.back().Length == part.Start) {
            merged.back().Length += part.Length;
        } else {
            merged.push_back(std::move(part));
        }
    }
    return merged;
}

bool ShowsServiceWidths(const TzkRunInfo& info, std::size_t characters,
                        const TzkGlyphInfoList& glyphs) {
    return !info.ScriptProcessingRequired ||
           (!info.IsFontMapped && !info.GlyphType.Contains(TzkGlyphType::gdComplex) &&
            !info.GlyphType.Contains(TzkGlyphType::gdLigature) && glyphs.size() == characters &&
            std::none_of(glyphs.begin(), glyphs.end(),
                         [](const TzkGlyphInfo& g) { return g.ID == 0; }));
}

void TzkCustomPDFEngine::MakeWrittenFont(TFont& font, std::u16string_view text) const {
    const bool vertical = !font.Name.empty() && font.Name.front() == u'@';
    MapFont().GetTrueTypeFont(text, font);
    if (vertical && (font.Name.empty() || font.Name.front() != u'@')) {
        font.Name = u"@" + font.Name;
    }
    if (font.Size < 0) {
        font.Size = MapFont().GetFontSize(font);
    }
}

namespace {

bool AllPrintableLatin1(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return IsPrintableLatin1(c); });
}

/// The key of a font and text in TzkPDFTextCache::FShownExtents.
std::u16string ShownTextKey(const TFont& font, std::u16string_view text, bool typographic) {
    std::u16string key = font.Name;
    key += u'\0';
    for (const int v : {font.Size, static_cast<int>(font.Style), font.Charset, font.Pitch,
                        font.Orientation, typographic ? 1 : 0}) {
        const auto bits = static_cast<std::uint32_t>(v);
        key += static_cast<char16_t>(bits >> 16);
        key += static_cast<char16_t>(bits & 0xFFFF);
    }
    key += text;
    return key;
}

} // namespace

TSize TzkCustomPDFEngine::ShownTextExtent(std::u16string_view text, const TFont& font) const {
    return ShownText(text, font).Size;
}

bool TzkCustomPDFEngine::IsShownInFontWidths(std::u16string_view text, const TFont& font) const {
    return ShownText(text, font).InFontWidths;
}

bool TzkCustomPDFEngine::HasSimpleRuns(const TFont& font) const {
    return !PDFPreferences().TypographicShaping() && MapFont().IsLatinUnicodeRangePresent(font);
}

TzkCustomPDFEngine::TzkShownTextMeasure
TzkCustomPDFEngine::ShownTextMeasure(const TFont& font, std::u16string_view text) const {
    if (!HasSimpleRuns(font)) {
        return TzkCustomPlainSheetEngine::ShownTextMeasure(font, text);
    }
    HFONT handle = GetFontHandle(font);
    if (AllPrintableLatin1(text)) {
        return {[handle](std::u16string_view s) { return pressglint::TextWidth(handle, s); }, {}};
    }
    return {[this, font, handle](std::u16string_view s) {
                return AllPrintableLatin1(s) ? pressglint::TextWidth(handle, s)
                                             : ShownText(s, font).Size.cx;
            },
            [this, font](std::u16string_view s) {
                return AllPrintableLatin1(s) || ShownText(s, font).InFontWidths;
            }};
}

TzkShownText TzkCustomPDFEngine::ShownText(std::u16string_view text, const TFont& font) const {
    TzkPDFTextCache& cache = *FTextCache;
    if (!cache.FShownHandle || !(font == cache.FShownFont) ||
        cache.FShownTypographic != PDFPreferences().TypographicShaping()) {
        cache.FShownHandle = GetFontHandle(font);
        cache.FShownFont = font;
        cache.FShownTypographic = PDFPreferences().TypographicShaping();
        cache.FShownSimpleRuns = HasSimpleRuns(font);
    }
    TSize size = GetTextExtentPoint32W(cache.FShownHandle, text);
    // Printable Latin-1 is written in simple runs of the font, stretched to this measure.
    if (AllPrintableLatin1(text) && cache.FShownSimpleRuns) {
        return TzkShownText{size, true};
    }
    const bool typographic = PDFPreferences().TypographicShaping();
    std::u16string key = ShownTextKey(font, text, typographic);
    if (const auto found = cache.FShownExtents.find(key); found != cache.FShownExtents.end()) {
        return found->second;
    }
    // The analysis EncodeText makes of the text as an item's line, and the widths that
    // WriteItemRuns gives its runs.
    TFont written = font;
    MakeWrittenFont(written, text);
    TFont measuring = written;
    measuring.Size = 1000;
    bool serviceWidths = !typographic;
    double units = 0; // pixels of the 1000-point font
    HFONT simpleHandle;
    TzkStringAnalyzer analyzer;
    analyzer.SetTypographicShaping(typographic);
    analyzer.StringAnalyze(
        std::u16string(text), TBiDiMode::bdLeftToRight, measuring,
        [&](const std::u16string& runText, int, int, const std::vector<std::uint16_t>&,
            const TzkRunInfo& info, TzkGlyphInfoList& glyphs) {
            serviceWidths = serviceWidths && ShowsServiceWidths(info, runText.size(), glyphs);
            if (info.ScriptProcessingRequired) {
                for (const auto& g : glyphs) {
                    units += g.AdvWidth;
                }
                return;
            }
            // A simple run: its font entry's widths, thousandths of the em rounded from the
            // 1000-point font's advances.
            if (!simpleHandle) {
                simpleHandle = ServiceFontHandle(measuring); // simple runs are in the item font
            }
            double points = 0;
            for (const char16_t c : runText) {
                points += std::nearbyint(simpleHandle->CharAdvancePixels(c) * 72.0 /
                                         CScreenPixelsPerInch);
            }
            units += PointsToPixels(points);
        },
        MapFont());
    if (!serviceWidths) {
        const double width = std::abs(static_cast<double>(written.Size)) * units / 1000.0;
        size.cx = static_cast<int>(std::min<double>(std::ceil(width - 1e-6), INT_MAX));
    }
    if (cache.FShownExtents.size() >= TzkPDFTextCache::CMaxShownExtents) {
        cache.FShownExtents.clear();
    }
    const TzkShownText shown{size, serviceWidths};
    cache.FShownExtents.emplace(std::move(key), shown);
    return shown;
}

TSize TzkCustomPDFEngine::ScreenTextSize(std::u16string_view text, const TFont& font) {
    TzkPDFTextCache& cache = *FTextCache;
    if (!cache.FMeasureHandle || !(font == cache.FMeasureFont)) {
        cache.FMeasureHandle = ServiceFontHandle(font);
        cache.FMeasureFont = font;
    }
    return GetTextExtentPoint32W(cache.FMeasureHandle, text);
}

int TzkCustomPDFEngine::FontEntry(const TFont& font, TzkFontEncoding encoding, bool identityH) {
    std::vector<std::unique_ptr<TzkPDFFont>>& fonts = FDoc->FFontTable;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i]->IsEqual(font, encoding, identityH)) {
            return static_cast<int>(i);
        }
    }
    const bool subset =
        FontEmbedding() == TzkTTFontEmbedding::etfSubset && !FontProgramExcluded(font.Name);
    auto entry = std::make_unique<TzkPDFFont>(font, GetNewObjNo(),
                                              encoding == TzkFontEncoding::feCID, subset, false);
    entry->SetIsIdentityH(identityH);
    if (entry->IsTrueType() && !entry->EmbeddingAllowed()) {
        RefuseInArchival("font " + entry->BaseFont() + ", whose licence forbids embedding it",
                         "6.3.4: every font embedded");
        if (encoding == TzkFontEncoding::feCID) {
            ReportWarning(EFontNotEmbedded(entry->BaseFont()));
        }
    }
    fonts.push_back(std::move(entry));
    return static_cast<int>(fonts.size()) - 1;
}

namespace {

std::vector<TzkUsedGlyph> UsedGlyphs(const TzkGlyphInfoList& glyphs) {
    std::vector<TzkUsedGlyph> used;
    used.reserve(glyphs.size());
    for (const auto& g : glyphs) {
        used.push_back(TzkUsedGlyph{g.ID, static_cast<double>(g.AdvWidth)});
    }
    return used;
}

/// Takes out of a shaped run the glyphs that stand alone for default-ignorable characters
/// and take no room (a ZWNJ that HarfBuzz shows as a blank space glyph without advance): they
/// draw nothing, and a reader that meets such a character inside a right-to-left word splits
/// the word there. Their characters join the cluster of the character before them (of the
/// one after them at the run's start), so they still extract.
void DropBlankIgnorableGlyphs(std::u16string_view text, TzkGlyphInfoList& glyphs, TzkRunInfo& info,
                              std::vector<std::uint16_t>& logClust) {
    const std::size_t count = std::min(text.size(), logClust.size());
    for (std::size_t k = glyphs.size(); k-- > 0;) {
        const TzkGlyphInfo& g = glyphs[k];
        if (g.AdvWidth != 0 || g.XOffset != 0 || g.YOffset != 0) {
            continue;
        }
        // Its characters, all ignorable, and no other glyph in its cluster.
        bool blank = true, any = false, nextStarts = k + 1 == glyphs.size();
        for (std::size_t i = 0; i < count;) {
            const std::size_t start = i;
            const char32_t c = NextCodePoint(text.substr(0, count), i);
            if (logClust[start] == k) {
                any = true;
                blank = blank && IsIgnorableCharacter(c);
            }
            nextStarts = nextStarts || logClust[start] == k + 1;
        }
        if (!any || !blank || !nextStarts) {
            continue;
        }
        std::size_t first = 0;
        while (first < count && logClust[first] != k) {
            ++first;
        }
        std::size_t last = first;
        while (last < count && logClust[last] == k) {
            ++last;
        }
        if (first == 0 && last == count) {
            continue; // nothing else to join
        }
        const std::uint16_t joined = first > 0 ? logClust[first - 1] : logClust[last];
        for (std::size_t i = first; i < last; ++i) {
            logClust[i] = joined;
        }
        for (auto& entry : logClust) {
            entry = static_cast<std::uint16_t>(entry - (entry > k ? 1 : 0));
        }
        glyphs.erase(glyphs.begin() + static_cast<std::ptrdiff_t>(k));
        if (k < info.VisAttr.size()) {
            info.VisAttr.erase(info.VisAttr.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
}

} // namespace

TzkPDFFont& TzkCustomPDFEngine::RunFontEntry(TzkRunStore& store, bool identityH, int* resourceNo) {
    int index = identityH ? store.FontIndex : -1;
    if (index < 0) {
        const auto encoding =
            store.IsGlyphRun() ? TzkFontEncoding::feCID : TzkFontEncoding::feWinAnsi;
        index = FontEntry(store.Font, encoding, identityH);
        TzkPDFFont& font = *FDoc->FFontTable[static_cast<std::size_t>(index)];
        if (store.IsGlyphRun()) {
            store.Codes =
                font.AddUsedGlyphs(store.RunText, UsedGlyphs(store.GlyphInfoList), store.LogClust);
        } else {
            font.AddUsedCharacters(store.RunText);
        }
        if (identityH) {
            store.FontIndex = index;
        }
    }
    if (resourceNo) {
        *resourceNo = index;
    }
    return *FDoc->FFontTable[static_cast<std::size_t>(index)];
}

double TzkCustomPDFEngine::RunUnits(TzkRunStore& store, const TzkPDFFont& font) const {
    if (store.Units >= 0) {
        return store.Units;
    }
    double sum = 0;
    if (store.IsGlyphRun()) {
        for (const auto& g : store.GlyphInfoList) {
            sum += g.AdvWidth;
        }
    } else {
        for (char16_t c : store.RunText) {
            sum += font.CodeWidth(c);
        }
        sum = PointsToPixels(sum);
    }
    store.Units = sum;
    return sum;
}

double TzkCustomPDFEngine::GetTextWidth(TzkRunStore& store, double charSpace) {
    const TzkPDFFont& font = RunFontEntry(store, true, nullptr);
    const double size = std::abs(store.Font.Size);
    const auto chars = static_cast<double>(FDoc->Text.FRunLineLength);
    return size * RunUnits(store, font) / 1000.0 + std::max(0.0, chars - 1) * charSpace;
}

double TzkCustomPDFEngine::RunAdvance(TzkRunStore& store, const TzkPDFFont& font, int runIndex,
                                      int runCount) const {
    const double size = std::abs(store.Font.Size);
    double gaps = static_cast<double>(store.RunText.size());
    if (runCount == 1) {
        gaps = static_cast<double>(FDoc->Text.FRunLineLength) - 1;
    } else if (runIndex + 1 == runCount) {
        gaps -= 1; // no gap after the item's last character
    }
    return size * RunUnits(store, font) / 1000.0 + std::max(0.0, gaps) * FDoc->Text.FRunCharSpace;
}

void TzkCustomPDFEngine::EncodeText(TzkTextItem& item) {
    // Line 0 already has its placeholders replaced (DispatchTextItem).
    const std::u16string& text = item.Lines().Get(0);
    TFont font = item.Font();
    // The installed name's letter case (the last answer is kept: most items share a font).
    TzkPDFDocumentState& doc = *FDoc;
    if (font.Name != doc.FSysFontAsked) {
        doc.FSysFontAsked = font.Name;
        const auto found =
            std::find_if(doc.FSysFonts.begin(), doc.FSysFonts.end(),
                         [&](const std::u16string& n) { return SameFontName(n, font.Name); });
        doc.FSysFontFound = found != doc.FSysFonts.end() ? *found : font.Name;
    }
    font.Name = doc.FSysFontFound;
    MakeWrittenFont(font, text);
    item.SetFont(font);
    if (text.empty()) {
        return;
    }

    TzkPDFTextRunState& run = doc.Text;
    run.FRunFont = font;
    run.FRunMeasuringFont = font;
    run.FRunMeasuringFont.Size = 1000;
    run.FCurrentTextObj = &item;
    run.FRunTextX = item.X();
    run.FRunTextY = item.Y();
    run.FRunLineLength = text.size();
    run.FRunItemMetricsKnown = false; // looked up by the first run in a fallback face
    ReleaseRunStores();
    struct TClear {
        TzkCustomPDFEngine& E;
        ~TClear() {
            E.ReleaseRunStores();
            E.FDoc->Text.FCurrentTextObj = nullptr;
        }
    } clear{*this};

    TzkStringAnalyzer analyzer;
    analyzer.SetTypographicShaping(PDFPreferences().TypographicShaping());
    analyzer.StringAnalyze(
        text, item.BiDiMode(), run.FRunMeasuringFont,
        [this](const std::u16string& runText, int runIndex, int runCount,
               const std::vector<std::uint16_t>& logClust, const TzkRunInfo& runInfo,
               TzkGlyphInfoList& glyphs) {
            ScriptRunProc(runText, runIndex, runCount, glyphs, runInfo, logClust);
        },
        MapFont());
    // The last run in visual order was not reported (no font shows it) or was skipped: the
    // runs collected so far are this item's and are written now, never with a later item.
    if (run.FRunStore || !run.FRunStoreList.empty()) {
        CloseRunStore();
        WriteItemRuns();
    }
}

TzkDrawnText TzkCustomPDFEngine::DrawTextForForm(TzkTextItem& item) {
    TzkDrawnText drawn;
    struct TRestore {
        TzkCustomPDFEngine& E;
        std::vector<std::uint8_t> PageContent;
        ~TRestore() {
            E.FDoc->Text.FDrawn = nullptr;
            E.FContentStream.SetData(std::move(PageContent));
        }
    } restore{*this, FContentStream.TakeData()};
    FContentStream.Clear();
    FDoc->Text.FDrawn = &drawn;
    EncodeText(item);
    const std::vector<std::uint8_t> bytes = FContentStream.TakeData();
    drawn.Operators.assign(bytes.begin(), bytes.end());
    return drawn;
}

std::unique_ptr<TzkRunStore> TzkCustomPDFEngine::NewRunStore() {
    std::unique_ptr<TzkRunStore> store = std::move(FTextCache->FSpareRunStore);
    if (!store) {
        return std::make_unique<TzkRunStore>();
    }
    // ScriptRunProc sets every other field.
    store->Angle = 0;
    store->FontIndex = -1;
    store->Codes.clear();
    store->Units = -1;
    return store;
}

void TzkCustomPDFEngine::ReleaseRunStores() {
    TzkPDFTextRunState& run = FDoc->Text;
    if (!FTextCache->FSpareRunStore) {
        if (run.FRunStore) {
            FTextCache->FSpareRunStore = std::move(run.FRunStore);
        } else if (!run.FRunStoreList.empty()) {
            FTextCache->FSpareRunStore = std::move(run.FRunStoreList.front());
        }
    }
    run.FRunStoreList.clear();
    run.FRunStore.reset();
}

void TzkCustomPDFEngine::CloseRunStore() {
    TzkPDFTextRunState& run = FDoc->Text;
    if (run.FRunStore) {
        run.FRunStore->Angle = run.FCurrentTextObj ? run.FCurrentTextObj->RotationAngle() : 0;
        run.FRunStoreList.push_back(std::move(run.FRunStore));
    }
}

void TzkCustomPDFEngine::ScriptRunProc(const std::u16string& text, int runIndex, int runCount,
                                       TzkGlyphInfoList& glyphs, const TzkRunInfo& runInfo,
                                       const std::vector<std::uint16_t>& logClust) {
    TzkPDFTextRunState& run = FDoc->Text;
    if (!run.FCurrentTextObj) {
        return;
    }
    const bool skipped = runInfo.ScriptProcessingRequired && glyphs.empty();
    for (const char32_t c : runInfo.MissingCharacters) {
        if (FDoc->FMissingReported.insert(c).second) {
            ReportWarning(ECharacterWithoutFace(c, Utf16ToUtf8(runInfo.MappedFontName)));
        }
    }
    if (!skipped) {
        // Copies only for a glyph run with a glyph that takes no room (rare).
        TzkRunInfo ownInfo;
        std::vector<std::uint16_t> ownClusters;
        const TzkRunInfo* shown = &runInfo;
        const std::vector<std::uint16_t>* shownClusters = &logClust;
        if (runInfo.ScriptProcessingRequired &&
            std::any_of(glyphs.begin(), glyphs.end(), [](const TzkGlyphInfo& g) {
                return g.AdvWidth == 0 && g.XOffset == 0 && g.YOffset == 0;
            })) {
            ownInfo = runInfo;
            ownClusters = logClust;
            DropBlankIgnorableGlyphs(text, glyphs, ownInfo, ownClusters);
            shown = &ownInfo;
            shownClusters = &ownClusters;
        }
        const TzkRunInfo& info = *shown;
        const std::vector<std::uint16_t>& clusters = *shownClusters;
        const bool joins =
            run.FRunStore && run.FRunStore->Font.Name == info.MappedFontName &&
            run.FRunStore->RunInfo.GlyphType == info.GlyphType &&
            run.FRunStore->RunInfo.ScriptProcessingRequired == info.ScriptProcessingRequired &&
            run.FRunStore->RunInfo.EndPos == info.StartPos;
        if (joins) {
            auto& store = *run.FRunStore;
            // The appended glyphs follow the store's: their cluster entries move by the
            // number of glyphs already there.
            const auto offset = static_cast<std::uint16_t>(store.GlyphInfoList.size());
            store.RunText += text;
            for (std::uint16_t entry : clusters) {
                store.LogClust.push_back(static_cast<std::uint16_t>(entry + offset));
            }
            std::move(glyphs.begin(), glyphs.end(), std::back_inserter(store.GlyphInfoList));
            store.RunInfo.VisAttr.insert(store.RunInfo.VisAttr.end(), info.VisAttr.begin(),
                                         info.VisAttr.end());
            store.RunInfo.EndPos = info.EndPos;
        } else {
            CloseRunStore();
            run.FRunStore = NewRunStore();
            run.FRunStore->RunText = text;
            run.FRunStore->Font = run.FRunFont;
            run.FRunStore->Font.Name = info.MappedFontName;
            run.FRunStore->RunInfo = info;
            run.FRunStore->GlyphInfoList = std::move(glyphs);
            run.FRunStore->LogClust = clusters;
        }
        glyphs.clear();
    }
    if (runIndex + 1 == runCount) {
        CloseRunStore();
        WriteItemRuns();
        ReleaseRunStores();
    }
}

void TzkCustomPDFEngine::WriteItemRuns() {
    TzkPDFTextRunState& run = FDoc->Text;
    if (run.FRunStoreList.empty() || !run.FCurrentTextObj) {
        return;
    }
    TzkTextItem& item = *run.FCurrentTextObj;
    const std::u16string& line = item.Lines().Get(0);
    const auto length = static_cast<double>(run.FRunLineLength);
    const double size = std::abs(run.FRunFont.Size);

    // Character spacing (pixels): stretches the text to the width measured on the screen.
    // It applies where that measure is the PDF's own font: simple runs, and glyph runs of the
    // item's font that need no shaping (Greek, Cyrillic and the like); a line with mapped
    // or shaped runs keeps the widths of its fonts, and so does a line with .notdef glyphs
    // (characters no face has, whose screen width is not theirs) and all typographically
    // shaped text (stretching it would undo its kerning).
    double charSpace = 0;
    run.FRunLineMeasured = false;
    const bool measuredAlike =
        !PDFPreferences().TypographicShaping() &&
        std::all_of(run.FRunStoreList.begin(), run.FRunStoreList.end(), [](const auto& s) {
            return ShowsServiceWidths(s->RunInfo, s->RunText.size(), s->GlyphInfoList);
        });
    if (measuredAlike && !item.IsFromMetafile() && length > 1) {
        double units = 0;
        for (const auto& store : run.FRunStoreList) {
            units += RunUnits(*store, RunFontEntry(*store, true, nullptr));
        }
        run.FRunLineSize = ScreenTextSize(line, run.FRunFont);
        run.FRunLineMeasured = true;
        const double screen = run.FRunLineSize.cx;
        charSpace = (screen - size * units / 1000.0) / (length - 1);
    }
    run.FRunCharSpace = charSpace;

    // Total width in pixels.
    double total = 0;
    const int runCount = static_cast<int>(run.FRunStoreList.size());
    for (int i = 0; i < runCount; ++i) {
        auto& store = *run.FRunStoreList[static_cast<std::size_t>(i)];
        total += RunAdvance(store, RunFontEntry(store, true, nullptr), i, runCount);
    }

    if (!item.IsFromMetafile()) {
        if (item.BiDiMode() == TBiDiMode::bdRightToLeft) {
            run.FRunTextX -= total; // the given X is the text's right end
        } else if (item.Alignment() == TzkHAlignment::haRight) {
            run.FRunTextX -= total;
        }
    }
    const double startX = run.FRunTextX;
    const double startY = run.FRunTextY;
    if (run.FDrawn != nullptr) {
        run.FDrawn->Left = GetNativeXPos(startX);
        run.FDrawn->Width = total * FPixelToPointMultiplier;
    }
    for (std::size_t i = 0; i < run.FRunStoreList.size(); ++i) {
        EncodeTextPart(*run.FRunStoreList[i], run.FRunTextX, run.FRunTextY, static_cast<int>(i),
                       static_cast<int>(run.FRunStoreList.size()));
    }
    if (ShowsHyperLinks(item)) {
        WriteHyperLinks(line, startX, startY);
    }
}

void TzkCustomPDFEngine::EncodeTextBox(TzkTextBoxItem& item) {
    TzkCustomPlainSheetEngine::EncodeTextBox(item);
}

void TzkCustomPDFEngine::EncodeParagraph(TzkParagraphItem& item) {
    // The base engine already puts a right-aligned line's X at its right end with alignment
    // haRight, so that EncodeText shifts it by its width in the PDF.
    TzkCustomPlainSheetEngine::EncodeParagraph(item);
}

void TzkCustomPDFEngine::WriteFontResources(std::string& body) const {
    const std::vector<std::unique_ptr<TzkPDFFont>>& fonts = FDoc->FFontTable;
    if (fonts.empty()) {
        return;
    }
    body += "/Font <<";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        body +=
            "/F" + std::to_string(i) + " " + MakeObjRef(fonts[i]->FontInfo().FfiFontObjRef) + " ";
    }
    body += ">>\r\n";
}

void TzkCustomPDFEngine::WriteFonts() {
    WritePDFFonts(
        *this, FDoc->FFontTable, FontEmbedding(),
        [this](const std::u16string& name) { return FontProgramExcluded(name); }, IsArchival());
}

} // namespace pressglint
