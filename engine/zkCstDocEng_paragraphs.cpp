// TzkCustomDocumentEngine: flowing paragraphs (BeginPara, TextOut of paragraph text, EndPara),
// their continuation on later pages and the base EncodeParagraph.
#include "engine/zkCstDocEng.h"

#include "engine/zkCstDocEng_state.h"
#include "engine/zkDocUtils.h"
#include "engine/zkTextItems.h"
#include "platform/text/LineBreaking.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pressglint {

namespace {

/// `s` without its trailing spaces (they would push aligned text away from its edge).
std::u16string TrimTrailingSpaces(std::u16string s) {
    while (!s.empty() && s.back() == u' ') {
        s.pop_back();
    }
    return s;
}

} // namespace

std::u16string TzkCustomDocumentEngine::AlignedLineText(const std::u16string& line,
                                                        TzkHAlignment alignment) {
    std::u16string text = RemoveTerminalCRLF(line);
    if (alignment == TzkHAlignment::haRight || alignment == TzkHAlignment::haCenter ||
        alignment == TzkHAlignment::haJustify) {
        text = TrimTrailingSpaces(std::move(text));
    }
    return text;
}

std::vector<TBiDiMode> TzkCustomDocumentEngine::LineReadingOrders(const TWideStrings& lines,
                                                                  TBiDiMode mode) {
    const std::size_t count = static_cast<std::size_t>(lines.Count());
    if (mode != TBiDiMode::bdLeftToRight) {
        return std::vector<TBiDiMode>(count, mode);
    }
    std::vector<TBiDiMode> orders(count, TBiDiMode::bdLeftToRight);
    for (std::size_t first = 0; first < count;) {
        // A paragraph runs to the first line that ends in a hard break; its first strong
        // character decides.
        std::size_t end = first;
        while (end + 1 < count && !lines.Get(static_cast<int>(end)).ends_with(u"\r\n")) {
            ++end;
        }
        TTextDirection direction = TTextDirection::tdNeutral;
        for (std::size_t i = first; i <= end && direction == TTextDirection::tdNeutral; ++i) {
            direction = FirstStrongDirection(lines.Get(static_cast<int>(i)));
        }
        if (direction == TTextDirection::tdRightToLeft) {
            std::fill(orders.begin() + static_cast<std::ptrdiff_t>(first),
                      orders.begin() + static_cast<std::ptrdiff_t>(end + 1),
                      TBiDiMode::bdRightToLeft);
        }
        first = end + 1;
    }
    return orders;
}

void TzkCustomDocumentEngine::PlaceRightToLeftLine(TzkTextItem& line, std::u16string text,
                                                   const TFont& font, double left, double lineWidth,
                                                   TzkHAlignment alignment, TBiDiMode order,
                                                   bool stretch) const {
    const bool mirrored = order == TBiDiMode::bdRightToLeft;
    TzkHAlignment a = alignment == TzkHAlignment::haGeneral ? TzkHAlignment::haLeft : alignment;
    if (a == TzkHAlignment::haJustify && !stretch) {
        a = TzkHAlignment::haLeft; // the last line keeps its natural spacing, at its start
    }
    if (mirrored && a == TzkHAlignment::haLeft) {
        a = TzkHAlignment::haRight;
    } else if (mirrored && a == TzkHAlignment::haRight) {
        a = TzkHAlignment::haLeft;
    }
    // The output engine reads every line right to left; a bdRightToLeft line ends at its X,
    // the others begin there.
    TBiDiMode reading = TBiDiMode::bdRightToLeftReadingOnly;
    double x = left;
    switch (a) {
    case TzkHAlignment::haRight:
        x += lineWidth;
        reading = TBiDiMode::bdRightToLeft;
        a = TzkHAlignment::haLeft;
        break;
    case TzkHAlignment::haCenter:
        x += (lineWidth - TextSize(text, font).cx) / 2;
        break;
    case TzkHAlignment::haJustify:
        text = JustifiedText(text, font, lineWidth);
        break;
    case TzkHAlignment::haLeft:
    case TzkHAlignment::haGeneral:
        break;
    }
    line.SetX(x);
    line.SetAlignment(a);
    line.SetBiDiMode(reading);
    line.Lines().Clear();
    line.Lines().Add(text);
}

std::unique_ptr<TzkParagraphItem> TzkCustomDocumentEngine::NewParagraphItem(double y,
                                                                            bool continuation) {
    auto item = std::make_unique<TzkParagraphItem>();
    item->SetX(FBandRect.Left);
    item->SetY(y);
    item->SetSettings(FTextFormatting); // a fresh object: it reports native units
    if (continuation) {
        // A continued paragraph's first line on the next page is no first line.
        item->Settings().SetFirstLineIndent(0);
    }
    item->SetFont(FFont);
    item->SetBrush(FBrush);
    item->SetTextEffects(FTextEffects);
    item->SetBiDiMode(FBiDiMode);
    const TzkTextFormatting& s = item->Settings();
    item->SetWidth(FBandRect.Right - item->X() - s.NativeRightIndent() - s.NativeLeftIndent());
    item->SetHeight(FBandRect.Bottom - y);
    return item;
}

double TzkCustomDocumentEngine::ParagraphLinesHeight(const TzkParagraphItem& item) const {
    return LineHeight(item.Font()) * item.Lines().Count() * item.Settings().EffectiveLineSpacing();
}

void TzkCustomDocumentEngine::WrapParagraphText(TzkParagraphItem& item,
                                                const std::u16string& text) {
    const double first = item.Width() - item.Settings().NativeFirstLineIndent();
    WrapTextIntoLines(text, item.Width(), first, item.Lines(), false, item.Font());
}

bool TzkCustomDocumentEngine::IsParagraphOpen() const {
    return FFlow->Paragraph.FIsParaStarted;
}

double TzkCustomDocumentEngine::CurrentOffsetY() const {
    return FFlow->FCurrentOffsetY;
}

void TzkCustomDocumentEngine::BeginPara() {
    if (!FIsDocumentStarted) {
        return;
    }
    if (FFlow->Paragraph.FIsParaStarted) {
        EndPara(); // a paragraph left open ends where the next begins
    }
    double offset = FFlow->FCurrentOffsetY + FTextFormatting.NativeBeforeSpace();
    if (!std::isfinite(offset) || offset < 0) {
        offset = 0; // never above the band
    }
    double y = FBandRect.Top + offset;
    if (!IsDocumentItemInRange(FBandRect.Left, y)) {
        // Below the band: the paragraph begins on the next page, as far down as the space
        // before it reaches past the band. One page at most: a space taller than a whole band
        // does not make blank pages, the paragraph then begins at the top of the new page.
        // Bands other than the content band, and a band without room, take no paragraph.
        if (FBandType != TzkBandType::btContent || !(FBandRect.Bottom > FBandRect.Top)) {
            return;
        }
        const double overflow = y - FBandRect.Bottom;
        const int pages = FPageCount;
        NewPage();
        if (!FIsDocumentStarted || FPageCount == pages) {
            return; // no page was begun (called back while a page is output, or abandoned)
        }
        offset = FFlow->FCurrentOffsetY + overflow;
        y = FBandRect.Top + offset;
        if (!IsDocumentItemInRange(FBandRect.Left, y)) {
            offset = FFlow->FCurrentOffsetY;
            y = FBandRect.Top + offset;
        }
        if (!IsDocumentItemInRange(FBandRect.Left, y)) {
            return;
        }
    }
    FFlow->FCurrentOffsetY = offset;
    FFlow->Paragraph = {
        .FIsParaStarted = true, .FParaItem = NewParagraphItem(y, false), .FContParaItems = {}};
}

double TzkCustomDocumentEngine::TextOut(const std::u16string& text) {
    TzkParagraphFlow& para = FFlow->Paragraph;
    if (!CanDrawText() || !para.FIsParaStarted || !para.FParaItem) {
        return 0;
    }
    TzkParagraphItem* item =
        para.FContParaItems.empty() ? para.FParaItem.get() : para.FContParaItems.back().get();
    WrapParagraphText(*item, ReplacePlaceHolders(text, false));
    double free = item->Height() - ParagraphLinesHeight(*item);
    while (free < 0) {
        if (FBandType != TzkBandType::btContent) {
            return -1; // a band is the same on every page: it does not continue on the next
        }
        const double lineHeight =
            LineHeight(item->Font()) * item->Settings().EffectiveLineSpacing();
        const int count = item->Lines().Count();
        // An item at the top of its band gains nothing by giving all its lines away: it keeps
        // one, however tall, so a line taller than a whole band stands alone on its page.
        const bool atBandTop = item != para.FParaItem.get() || item->Y() <= FBandRect.Top;
        const double wanted = std::ceil(-free / lineHeight);
        const int moved = static_cast<int>(std::min<double>(wanted, atBandTop ? count - 1 : count));
        if (moved <= 0) {
            break;
        }
        std::u16string rest;
        for (int i = count - moved; i < count; ++i) {
            rest += item->Lines().Get(i);
        }
        item->Lines().Strings().resize(static_cast<std::size_t>(count - moved));
        auto next = NewParagraphItem(FBandRect.Top, true);
        WrapParagraphText(*next, rest);
        item = next.get();
        para.FContParaItems.push_back(std::move(next));
        free = item->Height() - ParagraphLinesHeight(*item);
    }
    return free / FNativeConversionFactor;
}

void TzkCustomDocumentEngine::EndPara() {
    if (!FFlow->Paragraph.FIsParaStarted) {
        return;
    }
    // The paragraph is closed before its items are placed: the pages they begin may end the
    // document.
    TzkParagraphFlow para = std::exchange(FFlow->Paragraph, {});
    std::unique_ptr<TzkParagraphItem> item = std::move(para.FParaItem);
    item->SetHeight(ParagraphLinesHeight(*item));
    FFlow->FCurrentOffsetY += item->Height();
    AddDocumentItem(std::move(item));
    if (!FAutoPaginate) {
        return; // the continuation items are dropped
    }
    for (std::unique_ptr<TzkParagraphItem>& next : para.FContParaItems) {
        NewPage();
        if (!FIsDocumentStarted) {
            return;
        }
        next->SetHeight(ParagraphLinesHeight(*next));
        FFlow->FCurrentOffsetY += next->Height();
        AddDocumentItem(std::move(next));
    }
}

void TzkCustomDocumentEngine::EncodeParagraph(TzkParagraphItem& item) {
    TzkTextItem line;
    line.SetFont(item.Font());
    line.SetBrush(item.Brush());
    line.SetTextEffects(item.TextEffects());
    const TzkTextFormatting& s = item.Settings();
    const double h = LineHeight(item.Font()) * s.EffectiveLineSpacing();
    const int last = item.Lines().Count() - 1;
    const std::vector<TBiDiMode> orders = LineReadingOrders(item.Lines(), item.BiDiMode());
    for (int i = 0; i <= last; ++i) {
        const std::u16string& source = item.Lines().Get(i);
        const bool hardBreak = source.ends_with(u"\r\n");
        std::u16string text = AlignedLineText(source, s.Alignment());
        const double first = i == 0 ? s.NativeFirstLineIndent() : 0;
        const double lineWidth = item.Width() - first;
        double x = item.X() + s.NativeLeftIndent() + first;
        line.SetY(item.Y() + h * i);
        if (const TBiDiMode order = orders[static_cast<std::size_t>(i)];
            order != TBiDiMode::bdLeftToRight) {
            PlaceRightToLeftLine(line, std::move(text), item.Font(), x, lineWidth, s.Alignment(),
                                 order, i < last && !hardBreak);
            DispatchTextItem(line);
            continue;
        }
        line.SetBiDiMode(TBiDiMode::bdLeftToRight);
        TzkHAlignment alignment = TzkHAlignment::haLeft;
        switch (s.Alignment()) {
        case TzkHAlignment::haRight:
            x += lineWidth; // the right end: the output engine puts the text's end there
            alignment = TzkHAlignment::haRight;
            break;
        case TzkHAlignment::haCenter:
            x += (lineWidth - TextSize(text, item.Font()).cx) / 2;
            alignment = TzkHAlignment::haCenter;
            break;
        case TzkHAlignment::haJustify:
            // The last line, and a line that ends its paragraph, keep their natural spacing.
            if (i < last && !hardBreak) {
                text = JustifiedText(text, item.Font(), lineWidth);
            }
            alignment = TzkHAlignment::haJustify;
            break;
        case TzkHAlignment::haLeft:
        case TzkHAlignment::haGeneral:
            break;
        }
        line.SetX(x);
        line.SetAlignment(alignment);
        line.Lines().Clear();
        line.Lines().Add(text);
        DispatchTextItem(line);
    }
}

} // namespace pressglint
