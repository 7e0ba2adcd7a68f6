// TzkCustomDocumentEngine: the text items and their dispatch, the text state, positioned,
// clipped and vertical text, text boxes, the base text hooks and measuring. Wrapping is in
// zkCstDocEng_wrap.cpp, paragraphs in zkCstDocEng_paragraphs.cpp, markup, placeholders,
// hyperlinks and reordering in zkCstDocEng_markup.cpp.
#include "engine/zkCstDocEng.h"

#include "engine/zkDocUtils.h"
#include "engine/zkTextItems.h"
#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace pressglint {

// --- items -----------------------------------------------------------------------------------

void TzkTextItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.DispatchTextItem(*this);
}

void TzkTextBoxItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeTextBox(*this);
}

void TzkParagraphItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeParagraph(*this);
}

// --- text state ------------------------------------------------------------------------------

void TzkCustomDocumentEngine::SetTextFormatting(const TzkTextFormatting& v) {
    // A copy is converted, never the caller's object: setting the same object twice gives
    // the same result.
    FTextFormatting.Assign(v);
    FTextFormatting.ScaleDistances(FNativeConversionFactor);
}

void TzkCustomDocumentEngine::SetTextRotation(std::int32_t angle) {
    FTextRotation = angle % 360;
}

bool TzkCustomDocumentEngine::CanDrawText() const {
    return FIsDocumentStarted && FCapabilities.Contains(TzkCapabilityKind::ckText) &&
           FItemsToRender.Contains(TzkItemsToRenderKind::irText);
}

TzkTextItem* TzkCustomDocumentEngine::AddTextItem(double x, double y, const std::u16string& text,
                                                  bool withBiDiMode) {
    // The right edge is where right-aligned text ends, so it anchors as well as the left
    // one (within a rounding error of the unit conversion).
    constexpr double edge = 1e-6;
    const bool inBand = FBandRect.Left <= x && x <= FBandRect.Right + edge && FBandRect.Top <= y &&
                        y < FBandRect.Bottom;
    auto item = std::make_unique<TzkTextItem>();
    if (!inBand) {
        item->SetIsClipRect(true);
        item->SetClipRect(FBandRect);
    }
    item->SetX(x);
    item->SetY(y);
    item->Lines().Add(text);
    item->SetFont(FFont);
    item->SetBrush(FBrush);
    item->SetTextEffects(FTextEffects);
    item->SetRotationAngle(FTextRotation);
    item->SetAlignment(FTextAlignment);
    if (withBiDiMode) {
        item->SetBiDiMode(FBiDiMode);
    }
    auto* added = static_cast<TzkTextItem*>(AddDocumentItem(std::move(item)));
    if (added != nullptr && !inBand && !text.empty()) { // (markup records empty runs)
        ReportWarning(ETextOutsideBand(Utf16ToUtf8(text)));
    }
    return added;
}

// --- positioned, clipped and vertical text ---------------------------------------------------

void TzkCustomDocumentEngine::TextOut(double x, double y, const std::u16string& text) {
    if (CanDrawText()) {
        AddTextItem(NativeXPos(x) + FBandRect.Left, NativeYPos(y) + FBandRect.Top, text, true);
    }
}

void TzkCustomDocumentEngine::TextRect(const TzkRect& rect, double x, double y,
                                       const std::u16string& text) {
    if (!CanDrawText()) {
        return;
    }
    TzkTextItem* item =
        AddTextItem(NativeXPos(x) + FBandRect.Left, NativeYPos(y) + FBandRect.Top, text, false);
    if (item != nullptr) {
        // The clip rectangle moves with the band like the text, so both are given alike.
        TzkRect clip = NativeRect(rect);
        clip.Left += FBandRect.Left;
        clip.Right += FBandRect.Left;
        clip.Top += FBandRect.Top;
        clip.Bottom += FBandRect.Top;
        if (item->IsClipRect()) { // anchored outside the band: clipped to it as well
            const TzkRect& band = item->ClipRect();
            clip = zkRect(std::max(clip.Left, band.Left), std::max(clip.Top, band.Top),
                          std::min(clip.Right, band.Right), std::min(clip.Bottom, band.Bottom));
        }
        item->SetIsClipRect(true);
        item->SetClipRect(clip);
    }
}

void TzkCustomDocumentEngine::TextOutV(double x, double y, const std::u16string& text,
                                       bool topDown) {
    if (!CanDrawText()) {
        return;
    }
    const double h = TextHeight(text);
    const double a = DegreesToRadians(FTextRotation);
    const double dx = h * std::sin(a), dy = h * std::cos(a);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        NextCodePoint(text, i); // a surrogate pair is one character
        TextOut(x, y, text.substr(start, i - start));
        x += topDown ? dx : -dx;
        y += topDown ? dy : -dy;
    }
}

// --- text boxes ------------------------------------------------------------------------------

void TzkCustomDocumentEngine::TextBox(const TzkRect& textRect, const std::u16string& text,
                                      TzkHAlignment hAlignment, TzkVAlignment vAlignment) {
    if (!CanDrawText()) {
        return;
    }
    TzkRect r = NativeRect(textRect);
    r.Left += FBandRect.Left;
    r.Right = std::min(r.Right + FBandRect.Left, FBandRect.Right);
    r.Top += FBandRect.Top;
    r.Bottom = std::min(r.Bottom + FBandRect.Top, FBandRect.Bottom);
    if (!IsDocumentItemInRange(r.Left, r.Top)) {
        return;
    }
    auto item = std::make_unique<TzkTextBoxItem>();
    item->SetX(r.Left);
    item->SetY(r.Top);
    item->SetFont(FFont);
    item->SetBrush(FBrush);
    item->SetTextEffects(FTextEffects);
    item->SetBiDiMode(FBiDiMode);
    item->SetPen(FPen);
    item->SetFrame(FFrame);
    item->SetBoxWidth(r.Right - r.Left);
    item->SetBoxHeight(r.Bottom - r.Top);
    item->SetHAlign(hAlignment);
    item->SetVAlign(vAlignment);
    const TzkRect& margin = item->Frame().NativeInternalMargin();
    const double width = item->BoxWidth() - margin.Left - margin.Right;
    WrapTextIntoLines(ReplacePlaceHolders(text, false), width, width, item->Lines(), false,
                      item->Font());
    AddDocumentItem(std::move(item));
}

// --- the base text hooks ---------------------------------------------------------------------

void TzkCustomDocumentEngine::EncodeText(TzkTextItem&) {}

void TzkCustomDocumentEngine::DispatchTextItem(TzkTextItem& item) {
    // Every placeholder begins with "<%": a line without one is written as it is.
    if (item.Lines().Empty() || item.Lines().Get(0).find(u"<%") == std::u16string::npos) {
        EncodeText(item);
        return;
    }
    const std::u16string line = item.Lines().Get(0);
    bool deferred = false;
    if (IsPageCountPending()) {
        bool showsPageCount = false;
        const std::u16string kept = ReplacePlaceHoldersButPageCount(line, showsPageCount);
        item.Lines().Put(0, kept);
        try {
            deferred = showsPageCount && EncodePageCountText(item);
        } catch (...) {
            item.Lines().Put(0, line);
            throw;
        }
        if (!deferred) {
            item.Lines().Put(0, ReplacePageCount(kept));
        }
    } else {
        item.Lines().Put(0, ReplacePlaceHolders(line, true));
    }
    try {
        if (!deferred) {
            EncodeText(item);
        }
    } catch (...) {
        item.Lines().Put(0, line);
        throw;
    }
    item.Lines().Put(0, line);
}

void TzkCustomDocumentEngine::EncodeTextBox(TzkTextBoxItem& item) {
    const double x1 = item.X(), y1 = item.Y();
    const double x2 = x1 + item.BoxWidth(), y2 = y1 + item.BoxHeight();
    const TzkFrame& frame = item.Frame();
    if (frame.IsLeft()) {
        EncodeLine(x1, y1, x1, y2, item.Pen());
    }
    if (frame.IsTop()) {
        EncodeLine(x1, y1, x2, y1, item.Pen());
    }
    if (frame.IsRight()) {
        EncodeLine(x2, y1, x2, y2, item.Pen());
    }
    if (frame.IsBottom()) {
        EncodeLine(x1, y2, x2, y2, item.Pen());
    }
    // The background goes under the text; the lines themselves then have no background.
    // Copies are changed, not the item: a box in a band is output again on every page.
    TPen clearPen = item.Pen();
    clearPen.Style = TPenStyle::psClear;
    EncodeRect(x1, y1, x2, y2, clearPen, &item.Brush());
    TzkTextItem lines;
    lines.SetX(item.X());
    lines.SetY(item.Y());
    lines.SetLines(item.Lines());
    lines.SetFont(item.Font());
    lines.Brush().Assign(item.Brush());
    lines.Brush().Style = TBrushStyle::bsClear;
    lines.SetTextEffects(item.TextEffects());
    lines.SetRotationAngle(item.RotationAngle());
    lines.SetAlignment(item.Alignment());
    LayoutTextRect(lines, item.HAlign(), item.VAlign(), item.BoxWidth(), item.BoxHeight(),
                   frame.NativeInternalMargin(), LineReadingOrders(item.Lines(), item.BiDiMode()));
}

void TzkCustomDocumentEngine::LayoutTextRect(const TzkTextItem& item, TzkHAlignment hAlign,
                                             TzkVAlignment vAlign, double maxWidth,
                                             double maxHeight, const TzkRect& margin,
                                             const std::vector<TBiDiMode>& readingOrders) {
    const double h = LineHeight(item.Font());
    const double avail = maxHeight - margin.Top - margin.Bottom;
    const double fit = std::nearbyint(avail / h);
    const int count = fit > 0 ? static_cast<int>(std::min<double>(fit, item.Lines().Count())) : 0;
    double top = item.Y() + margin.Top;
    if (vAlign == TzkVAlignment::vaCenter) {
        top = item.Y() + (avail - h * count) / 2;
    } else if (vAlign == TzkVAlignment::vaBottom) {
        top = item.Y() + avail - h * count;
    }
    TzkTextItem line;
    line.SetFont(item.Font());
    line.SetBrush(item.Brush());
    line.SetTextEffects(item.TextEffects());
    line.SetRotationAngle(item.RotationAngle());
    line.SetAlignment(item.Alignment());
    line.SetIsClipRect(item.IsClipRect());
    line.SetClipRect(item.ClipRect());
    const double width = maxWidth - margin.Left - margin.Right;
    const int last = item.Lines().Count() - 1;
    for (int i = 0; i < count; ++i) {
        const std::u16string& source = item.Lines().Get(i);
        // A line that ends a paragraph (its CR LF) is not stretched.
        const bool hardBreak = source.ends_with(u"\r\n");
        std::u16string text = AlignedLineText(source, hAlign);
        double x = item.X() + margin.Left;
        const std::size_t at = static_cast<std::size_t>(i);
        if (at < readingOrders.size() && readingOrders[at] != TBiDiMode::bdLeftToRight) {
            PlaceRightToLeftLine(line, text, item.Font(), x, width, hAlign, readingOrders[at],
                                 i < last && !hardBreak);
            line.SetY(top);
            DispatchTextItem(line);
            top += TextSize(text, item.Font()).cy;
            continue;
        }
        line.SetBiDiMode(TBiDiMode::bdLeftToRight);
        line.SetAlignment(item.Alignment());
        if (hAlign == TzkHAlignment::haRight) {
            x += width - TextSize(text, item.Font()).cx;
        } else if (hAlign == TzkHAlignment::haCenter) {
            x += (width - TextSize(text, item.Font()).cx) / 2;
        } else if (hAlign == TzkHAlignment::haJustify && i < last && !hardBreak) {
            text = JustifiedText(text, item.Font(), width);
        }
        line.SetX(x);
        line.SetY(top);
        line.Lines().Clear();
        line.Lines().Add(text);
        DispatchTextItem(line);
        top += TextSize(text, item.Font()).cy;
    }
}

// --- measuring -------------------------------------------------------------------------------

TSize TzkCustomDocumentEngine::ShownTextExtent(std::u16string_view text, const TFont& font) const {
    return GetTextExtentPoint32W(GetFontHandle(font), text);
}

bool TzkCustomDocumentEngine::IsShownInFontWidths(std::u16string_view, const TFont&) const {
    return true;
}

TzkCustomDocumentEngine::TzkShownTextMeasure
TzkCustomDocumentEngine::ShownTextMeasure(const TFont& font, std::u16string_view) const {
    return {[this, font](std::u16string_view s) { return ShownTextExtent(s, font).cx; },
            [this, font](std::u16string_view s) { return IsShownInFontWidths(s, font); }};
}

std::u16string TzkCustomDocumentEngine::JustifiedText(std::u16string_view text, const TFont& font,
                                                      double width) const {
    return GetJustifiedText(text, width,
                            [&](std::u16string_view t) { return ShownTextExtent(t, font).cx; });
}

TSize TzkCustomDocumentEngine::TextSize(std::u16string_view text, const TFont& font) const {
    if (text.empty()) {
        TSize size = GetTextExtentPoint32W(GetFontHandle(font), u" ");
        size.cx = 1;
        return size;
    }
    // A terminal line break is no part of what is shown. Text that Windows-1252 holds
    // measures the same in its bytes as in UTF-16 (each byte is the same character); text it
    // cannot hold is measured in UTF-16, not as the question marks a conversion would give.
    if (text.size() >= 2 && text.substr(text.size() - 2) == u"\r\n") {
        text.remove_suffix(2);
    }
    return ShownTextExtent(text, font);
}

TSize TzkCustomDocumentEngine::TextSizeW(std::u16string_view text, const TFont& font) const {
    return ShownTextExtent(text, font);
}

double TzkCustomDocumentEngine::TextWidth(const std::u16string& text) const {
    if (text.empty()) {
        return 0;
    }
    return TextSize(text, FFont).cx / NativeXPos(1);
}

double TzkCustomDocumentEngine::TextHeight(const std::u16string& text) const {
    return TextSize(text, FFont).cy / NativeYPos(1);
}

double TzkCustomDocumentEngine::LineHeight(const TFont& font) const {
    // A font of size 0 measures 0 high; lines still take a pixel, so that nothing divides by
    // 0 and every line moves the next one down.
    return std::max(1, TextSize(u"W", font).cy);
}

} // namespace pressglint
