// TzkCustomPDFEngine: text items. Each item's font is mapped to an installed TrueType font,
// its line is split into runs by the script analyser, the runs are collected, measured and
// placed (character spacing, right-to-left and right alignment), and each run is written as
// a text object with its font resource (zkCstPDFEng_textrun.cpp). Fonts are written by
// Finish.

#include "pdf/zkCstPDFEng.h"

#include "engine/zkTextItems.h"
#include "pdf/zkPDFUtils.h"

#include <algorithm>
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

TzkMapFont& TzkCustomPDFEngine::MapFont() {
    if (!FMapFont) {
        FMapFont = std::make_unique<TzkMapFont>();
    }
    return *FMapFont;
}

TSize TzkCustomPDFEngine::ScreenTextSize(std::u16string_view text, const TFont& font) {
    if (!FMeasureHandle || !(font == FMeasureFont)) {
        FMeasureHandle = ServiceFontHandle(font);
        FMeasureFont = font;
    }
    return GetTextExtentPoint32W(FMeasureHandle, text);
}

int TzkCustomPDFEngine::FontEntry(const TFont& font, TzkFontEncoding encoding, bool identityH) {
    for (std::size_t i = 0; i < FFontTable.size(); ++i) {
        if (FFontTable[i]->IsEqual(font, encoding, identityH)) {
            return static_cast<int>(i);
        }
    }
    const bool subset = PDFPreferences().EmbedTrueTypeFonts() == TzkTTFontEmbedding::etfSubset &&
                        !IsFontEmbedExcluded(font.Name);
    auto entry = std::make_unique<TzkPDFFont>(font, GetNewObjNo(),
                                              encoding == TzkFontEncoding::feCID, subset, false);
    entry->SetIsIdentityH(identityH);
    FFontTable.push_back(std::move(entry));
    return static_cast<int>(FFontTable.size()) - 1;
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

} // namespace

TzkPDFFont& TzkCustomPDFEngine::RunFontEntry(TzkRunStore& store, bool identityH, int* resourceNo) {
    int index = identityH ? store.FontIndex : -1;
    if (index < 0) {
        const auto encoding =
            store.IsGlyphRun() ? TzkFontEncoding::feCID : TzkFontEncoding::feWinAnsi;
        index = FontEntry(store.Font, encoding, identityH);
        TzkPDFFont& font = *FFontTable[static_cast<std::size_t>(index)];
        if (store.IsGlyphRun()) {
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
    return *FFontTable[static_cast<std::size_t>(index)];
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
    const auto chars = static_cast<double>(FRunLineLength);
    return size * RunUnits(store, font) / 1000.0 + std::max(0.0, chars - 1) * charSpace;
}

double TzkCustomPDFEngine::RunAdvance(TzkRunStore& store, const TzkPDFFont& font, int runIndex,
                                      int runCount) const {
    const double size = std::abs(store.Font.Size);
    double gaps = static_cast<double>(store.RunText.size());
    if (runCount == 1) {
        gaps = static_cast<double>(FRunLineLength) - 1;
    } else if (runIndex + 1 == runCount) {
        gaps -= 1; // no gap after the item's last character
    }
    return size * RunUnits(store, font) / 1000.0 + std::max(0.0, gaps) * FRunCharSpace;
}

void TzkCustomPDFEngine::EncodeText(TzkTextItem& item) {
    // Line 0 already has its placeholders replaced (DispatchTextItem).
    const std::u16string& text = item.Lines().Get(0);
    TFont font = item.Font();
    // The installed name's letter case (the last answer is kept: most items share a font).
    if (font.Name != FSysFontAsked) {
        FSysFontAsked = font.Name;
        const auto found =
            std::find_if(FSysFonts.begin(), FSysFonts.end(),
                         [&](const std::u16string& n) { return SameFontName(n, font.Name); });
        FSysFontFound = found != FSysFonts.end() ? *found : font.Name;
    }
    font.Name = FSysFontFound;
    const bool vertical = !font.Name.empty() && font.Name.front() == u'@';
    MapFont().GetTrueTypeFont(text, font);
    if (vertical && (font.Name.empty() || font.Name.front() != u'@')) {
        font.Name = u"@" + font.Name;
    }
    if (font.Size < 0) {
        font.Size = MapFont().GetFontSize(font);
    }
    item.SetFont(font);
    if (text.empty()) {
        return;
    }

    FRunFont = font;
    FRunMeasuringFont = font;
    FRunMeasuringFont.Size = 1000;
    FCurrentTextObj = &item;
    FRunTextX = item.X();
    FRunTextY = item.Y();
    FRunLineLength = text.size();
    ReleaseRunStores();
    struct TClear {
        TzkCustomPDFEngine& E;
        ~TClear() {
            E.ReleaseRunStores();
            E.FCurrentTextObj = nullptr;
        }
    } clear{*this};

    TzkStringAnalyzer analyzer;
    analyzer.StringAnalyze(
        text, item.BiDiMode(), FRunMeasuringFont,
        [this](const std::u16string& runText, int runIndex, int runCount,
               const std::vector<std::uint16_t>& logClust, const TzkRunInfo& runInfo,
               TzkGlyphInfoList& glyphs) {
            ScriptRunProc(runText, runIndex, runCount, glyphs, runInfo, logClust);
        },
        MapFont());
    // The last run in visual order was not reported (no font shows it) or was skipped: the
    // runs collected so far are this item's and are written now, never with a later item.
    if (FRunStore || !FRunStoreList.empty()) {
        CloseRunStore();
        WriteItemRuns();
    }
}

std::unique_ptr<TzkRunStore> TzkCustomPDFEngine::NewRunStore() {
    std::unique_ptr<TzkRunStore> store = std::move(FSpareRunStore);
    if (!store) {
        return std::make_unique<TzkRunStore>();
    }
    // ScriptRunProc sets every other field.
    store->Angle = 0;
    store->FontIndex = -1;
    store->Units = -1;
    return store;
}

void TzkCustomPDFEngine::ReleaseRunStores() {
    if (!FSpareRunStore) {
        if (FRunStore) {
            FSpareRunStore = std::move(FRunStore);
        } else if (!FRunStoreList.empty()) {
            FSpareRunStore = std::move(FRunStoreList.front());
        }
    }
    FRunStoreList.clear();
    FRunStore.reset();
}

void TzkCustomPDFEngine::CloseRunStore() {
    if (FRunStore) {
        FRunStore->Angle = FCurrentTextObj ? FCurrentTextObj->RotationAngle() : 0;
        FRunStoreList.push_back(std::move(FRunStore));
    }
}

void TzkCustomPDFEngine::ScriptRunProc(const std::u16string& text, int runIndex, int runCount,
                                       TzkGlyphInfoList& glyphs, const TzkRunInfo& runInfo,
                                       const std::vector<std::uint16_t>& logClust) {
    if (!FCurrentTextObj) {
        return;
    }
    const bool skipped = runInfo.ScriptProcessingRequired && glyphs.empty();
    if (!skipped) {
        const bool joins =
            FRunStore && FRunStore->Font.Name == runInfo.MappedFontName &&
            FRunStore->RunInfo.GlyphType == runInfo.GlyphType &&
            FRunStore->RunInfo.ScriptProcessingRequired == runInfo.ScriptProcessingRequired &&
            FRunStore->RunInfo.EndPos == runInfo.StartPos;
        if (joins) {
            auto& store = *FRunStore;
            // The appended glyphs follow the store's: their cluster entries move by the
            // number of glyphs already there.
            const auto offset = static_cast<std::uint16_t>(store.GlyphInfoList.size());
            store.RunText += text;
            for (std::uint16_t entry : logClust) {
                store.LogClust.push_back(static_cast<std::uint16_t>(entry + offset));
            }
            std::move(glyphs.begin(), glyphs.end(), std::back_inserter(store.GlyphInfoList));
            store.RunInfo.VisAttr.insert(store.RunInfo.VisAttr.end(), runInfo.VisAttr.begin(),
                                         runInfo.VisAttr.end());
            store.RunInfo.EndPos = runInfo.EndPos;
        } else {
            CloseRunStore();
            FRunStore = NewRunStore();
            FRunStore->RunText = text;
            FRunStore->Font = FRunFont;
            FRunStore->Font.Name = runInfo.MappedFontName;
            FRunStore->RunInfo = runInfo;
            FRunStore->GlyphInfoList = std::move(glyphs);
            FRunStore->LogClust = logClust;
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
    if (FRunStoreList.empty() || !FCurrentTextObj) {
        return;
    }
    TzkTextItem& item = *FCurrentTextObj;
    const std::u16string& line = item.Lines().Get(0);
    const auto length = static_cast<double>(FRunLineLength);
    const double size = std::abs(FRunFont.Size);

    // Character spacing (pixels): stretches the text to the width measured on the screen.
    // It applies where that measure is the PDF's own font: simple runs, and glyph runs of the
    // item's font that need no shaping (Greek, Cyrillic and the like); a line with mapped
    // or shaped runs keeps the widths of its fonts.
    double charSpace = 0;
    FRunLineMeasured = false;
    const bool measuredAlike =
        std::all_of(FRunStoreList.begin(), FRunStoreList.end(), [](const auto& s) {
            return !s->IsGlyphRun() || (!s->RunInfo.IsFontMapped &&
                                        !s->RunInfo.GlyphType.Contains(TzkGlyphType::gdComplex) &&
                                        !s->RunInfo.GlyphType.Contains(TzkGlyphType::gdLigature) &&
                                        s->GlyphInfoList.size() == s->RunText.size());
        });
    if (measuredAlike && !item.IsFromMetafile() && length > 1) {
        double units = 0;
        for (const auto& store : FRunStoreList) {
            units += RunUnits(*store, RunFontEntry(*store, true, nullptr));
        }
        FRunLineSize = ScreenTextSize(line, FRunFont);
        FRunLineMeasured = true;
        const double screen = FRunLineSize.cx;
        charSpace = (screen - size * units / 1000.0) / (length - 1);
    }
    FRunCharSpace = charSpace;

    // Total width in pixels.
    double total = 0;
    const int runCount = static_cast<int>(FRunStoreList.size());
    for (int i = 0; i < runCount; ++i) {
        auto& store = *FRunStoreList[static_cast<std::size_t>(i)];
        total += RunAdvance(store, RunFontEntry(store, true, nullptr), i, runCount);
    }

    if (!item.IsFromMetafile()) {
        if (item.BiDiMode() == TBiDiMode::bdRightToLeft) {
            FRunTextX -= total; // the given X is the text's right end
        } else if (item.Alignment() == TzkHAlignment::haRight) {
            FRunTextX -= total;
        }
    }
    const double startX = FRunTextX;
    const double startY = FRunTextY;
    for (std::size_t i = 0; i < FRunStoreList.size(); ++i) {
        EncodeTextPart(*FRunStoreList[i], FRunTextX, FRunTextY, static_cast<int>(i),
                       static_cast<int>(FRunStoreList.size()));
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
    if (FFontTable.empty()) {
        return;
    }
    body += "/Font <<";
    for (std::size_t i = 0; i < FFontTable.size(); ++i) {
        body += "/F" + std::to_string(i) + " " +
                MakeObjRef(FFontTable[i]->FontInfo().FfiFontObjRef) + " ";
    }
    body += ">>\r\n";
}

void TzkCustomPDFEngine::WriteFonts() {
    WritePDFFonts(*this, FFontTable, PDFPreferences().EmbedTrueTypeFonts(),
                  [this](const std::u16string& name) { return IsFontEmbedExcluded(name); });
}

} // namespace pressglint
