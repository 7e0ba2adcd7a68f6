// Tables: opening, rows, cells, the row-by-row layout into page slots and the base EncodeTable.
#include "engine/zkCstDocEng.h"

#include "engine/zkCstDocEng_state.h"
#include "engine/zkImageItems.h"
#include "engine/zkTableItems.h"
#include "engine/zkTextItems.h"
#include "platform/text/Unicode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pressglint {

namespace {

// A computed height as a row height: negative heights count as 0, and heights beyond the
// stored range are capped instead of wrapping.
std::uint32_t RowHeightValue(double height) {
    // Negated so that NaN returns 0 as well: a plain `height <= 0` would be false for it and let
    // it reach the cast.
    if (!(height > 0)) {
        return 0;
    }
    constexpr double cap = std::numeric_limits<std::uint32_t>::max();
    // The cap is applied before the cast because converting a double outside the target's range is
    // undefined. Halves round to even in the default rounding mode: 12.5 is stored as 12.
    return static_cast<std::uint32_t>(std::min(std::nearbyint(height), cap));
}

// The code units of `text` that a wrap keeps: all but spaces, line breaks and NULs, which
// it may drop at the ends of lines.
std::size_t KeptUnits(std::u16string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(
        text, [](char16_t c) { return c != u' ' && c != u'\r' && c != u'\n' && c != u'\0'; }));
}

} // namespace

// --- the table item ----------------------------------------------------------------------------

TzkTableItem::TzkTableItem(TzkCustomDocumentEngine& parent, int colCount)
    : FParent(&parent), FColumns(static_cast<std::size_t>(std::max(colCount, 0))) {
    // The table listens to its columns' widths; nothing depends on them before drawing.
    for (TzkColumn& column : FColumns) {
        column.Onchange = [](double) {};
    }
}

// Draws the slot last chosen with SetDrawingSlot; EncodeTable returns without drawing if that
// index names no slot.
void TzkTableItem::Replay(TzkCustomDocumentEngine& engine) {
    engine.EncodeTable(*this);
}

// The slot items of one table share a single TzkTableItem, and the index of the slot to draw lives
// in it. It must therefore be set right before each EncodeTable call, or the rows of another page
// would be drawn.
void TzkTableSlotItem::Replay(TzkCustomDocumentEngine& engine) {
    FTable->SetDrawingSlot(FSlot);
    engine.EncodeTable(*FTable);
}

// Row numbers are absolute and FRowCount is the index of the newest row, not a count. The held
// rows start at FFirstHeldRow: when that is 3, row 5 is FHeldRows[2]. Rows dropped from the front
// and rows not yet added give nullptr, while a released row still waiting behind a held one gives
// its emptied list.
TzkCellItemList* TzkTableItem::RowItems(int row) {
    if (row < FFirstHeldRow || row > FRowCount) {
        return nullptr;
    }
    return &FHeldRows[static_cast<std::size_t>(row - FFirstHeldRow)].Cells;
}

// For a row that is no longer held or not yet added, the items are destroyed on return and nothing
// is reported.
void TzkTableItem::SetRowItems(int row, TzkCellItemList items) {
    if (TzkCellItemList* list = RowItems(row)) {
        *list = std::move(items);
    }
}

// The new row's height and cell list are appended together with the index, so FRowCount stays the
// last valid index of FRowHeights. Heights are kept for the whole table; cell lists go once
// released.
void TzkTableItem::AddRow(double height) {
    FHeldRows.emplace_back();
    FRowHeights.push_back(RowHeightValue(height));
    ++FRowCount;
}

// Content can only make a row taller: with a current height of 300, a request for 250 changes
// nothing and one for 420 gives 420. SetRowHeight is the way to make a row lower.
void TzkTableItem::GrowRow(int row, double height) {
    if (row < 0 || row > FRowCount) {
        return;
    }
    std::uint32_t& current = FRowHeights[static_cast<std::size_t>(row)];
    current = std::max(current, RowHeightValue(height));
}

void TzkTableItem::SetRowHeight(int row, double height) {
    if (row >= 0 && row <= FRowCount) {
        FRowHeights[static_cast<std::size_t>(row)] = RowHeightValue(height);
    }
}

// Frees the cells of rows that are drawn or left out, and keeps their heights. Rows can be
// released out of order, but the queue shrinks only from its front. With rows 0 to 4 held,
// releasing 2 and 3 just empties them; releasing 0 and 1 afterwards drops all four and moves
// FFirstHeldRow to 4.
void TzkTableItem::ReleaseRows(int firstRow, int count) {
    for (int r = std::max(firstRow, FFirstHeldRow); r < firstRow + count && r <= FRowCount; ++r) {
        THeldRow& row = FHeldRows[static_cast<std::size_t>(r - FFirstHeldRow)];
        TzkCellItemList().swap(row.Cells);
        row.Released = true;
    }
    while (!FHeldRows.empty() && FHeldRows.front().Released) {
        // The pop and the increment belong together, since RowItems finds a row by its distance
        // from FFirstHeldRow.
        FHeldRows.pop_front();
        ++FFirstHeldRow;
    }
}

// --- opening and closing -----------------------------------------------------------------------

void TzkCustomDocumentEngine::SetTableSettings(const TzkTableSettings& v) {
    // Applies to tables opened later: BeginTable assigns these settings to the new table, which
    // then works with its own.
    FTableSettings.AssignScaled(v, FNativeConversionFactor);
}

bool TzkCustomDocumentEngine::IsTableStarted() const {
    return FFlow->Table.FIsTableStarted;
}

// Opens a table at a position relative to the current band and returns its columns, so the caller
// can set titles and widths before the first NewRow. A table still open is closed first, even if
// the new one then turns out to be out of range. On failure the result is nullptr.
std::vector<TzkColumn>* TzkCustomDocumentEngine::BeginTable(double x, double y, int noColumns) {
    if (!FIsDocumentStarted || noColumns < 1) {
        return nullptr;
    }
    if (FFlow->Table.FIsTableStarted) {
        EndTable();
        // Closing the earlier table places its last rows, which can begin pages and run event
        // handlers, so the document may be gone by now.
        if (!FIsDocumentStarted) {
            return nullptr;
        }
    }
    const double left = NativeXPos(x) + FBandRect.Left;
    const double top = NativeYPos(y) + FBandRect.Top;
    if (!IsDocumentItemInRange(left, top)) {
        return nullptr;
    }
    auto table = std::make_shared<TzkTableItem>(*this, noColumns);
    table->Settings().Assign(FTableSettings);
    table->SetX(left);
    table->SetY(top);
    // Measured from the table's left edge to the band's right edge. EncodeTable stops at the first
    // column that starts at or past this width.
    table->SetMaxWidth(FBandRect.Right - left);
    table->SetMaxHeight(FBandRect.Bottom - top);
    table->Font().Assign(FFont);
    table->Pen().Assign(FPen);
    table->Brush().Assign(FBrush);
    table->TextEffects().Assign(FTextEffects);
    for (TzkColumn& column : table->Columns()) {
        column.SetNativeFactor(FNativeConversionFactor);
        column.SetStoredWidth(FTableSettings.StoredColumnWidth());
    }
    // Outside the content band a table does not go on to another page: rows below its maximum
    // height are left out, and its cells are kept after drawing.
    table->InBand = FBandType != TzkBandType::btContent;
    // The title row is not included yet, because the caller sets the titles only after this method
    // returns. PlaceTableRows adds its height.
    table->NextY = top;
    // Must come before BeginTableSlot, which hands this shared item to the page's slot item.
    FFlow->Table = {.FIsTableStarted = true, .FTableItem = table};
    BeginTableSlot(*table, top, FTableSettings.EnableTitle());
    return &table->Columns();
}

// Registers the table on the current page before it is known which rows will fit there. The slot
// item holds just the table and a slot index, so rows that PlaceTableRows adds to the slot later
// are still drawn with it.
void TzkCustomDocumentEngine::BeginTableSlot(TzkTableItem& table, double y, bool withTitle) {
    TzkTableSlot slot;
    slot.FirstRow = table.PlacedRows;
    slot.Y = y;
    slot.HasTitle = withTitle;
    table.Slots().push_back(slot);
    AddDocumentItem(std::make_unique<TzkTableSlotItem>(FFlow->Table.FTableItem,
                                                       static_cast<int>(table.Slots().size()) - 1));
}

// Places the last row, which NewRow left open because its cells could still grow, then moves the
// flow position below the table.
void TzkCustomDocumentEngine::EndTable() {
    if (FFlow->Table.Open() == nullptr) {
        return;
    }
    const std::shared_ptr<TzkTableItem> table = FFlow->Table.FTableItem;
    // The local shared pointer keeps the table alive across this call and the reset of the flow
    // state below, as NextY and RowsLeftOut are read afterwards.
    PlaceTableRows(table->RowCount());
    ++FFlow->FTablenumber;
    FFlow->Table = {};
    if (!FIsDocumentStarted) {
        return; // the document was abandoned while the rows were placed
    }
    // The flow position never moves back up. With NextY at 900 and the band top at 100 the table
    // ends at offset 800, but an offset already at 950 stays. After a page change both values
    // refer to the last page.
    FFlow->FCurrentOffsetY = std::max(FFlow->FCurrentOffsetY, table->NextY - FBandRect.Top);
    // Reported once for the whole table, when the table is already closed, so a handler finds none
    // open.
    if (table->RowsLeftOut > 0) {
        ReportError(ETableRowsLeftOut(table->RowsLeftOut));
    }
}

// --- rows --------------------------------------------------------------------------------------

double TzkCustomDocumentEngine::TableTitleHeight(TzkTableItem& table) {
    // The title row is as high as the tallest wrapped title with its margins, but at least the
    // height from the settings. With a setting of 300, lines of 200 and margins of 20 above and
    // below, a title of two lines gives 440.
    if (!table.Settings().EnableTitle()) {
        return 0;
    }
    const TzkRect& m = table.Settings().StoredInternalMargin();
    double height = table.Settings().StoredTitleHeight();
    for (std::size_t j = 0; j < table.Columns().size(); ++j) {
        const TzkColumn& column = table.Columns()[j];
        const std::u16string title = ReplacePlaceHolders(column.Title(), false);
        const double width = column.StoredWidth() - m.Left - m.Right;
        TWideStrings lines;
        if (table.Settings().AutoAdjustColumnWidth()) {
            WrapTextIntoLines(title, width, width, lines, true, table.Font());
        } else if (WrapCellText(title, width, lines, table.Font())) {
            // Row -1 stands for the title row, as it does in EncodeTable.
            ReportWarning(ETableCellTooNarrow(-1, static_cast<int>(j)));
        }
        // EncodeTable drops an empty first line in the same way; the two must agree, or the height
        // reserved here would not match the lines drawn.
        if (lines.Count() > 0 && lines.Get(0).empty()) {
            lines.Delete(0);
        }
        height = std::max(height, LineHeight(table.Font()) * lines.Count() + m.Top + m.Bottom);
    }
    return height;
}

void TzkCustomDocumentEngine::PlaceTableRows(int lastRow) {
    // Held here: a page begun below may abandon the document, which frees the open table and
    // the pages whose slots hold it.
    const std::shared_ptr<TzkTableItem> held = FFlow->Table.FTableItem;
    TzkTableItem& table = *held;
    // The title is measured at the first NewRow, where no row exists yet and the loop below does
    // not run. Titles and column widths therefore have to be set before that call to count here.
    if (table.PlacedRows == 0 && table.Slots().size() == 1 && table.Slots()[0].HasTitle &&
        table.TitleRowHeight() == 0) {
        table.SetTitleRowHeight(TableTitleHeight(table));
        table.NextY += table.TitleRowHeight();
    }
    // The page a slot is on: its band rectangle when it began.
    double bottom = table.InBand ? table.Y() + table.MaxHeight() : FBandRect.Bottom;
    bool atPageTop = false; // the current slot was begun on a new page by this loop
    while (table.PlacedRows <= lastRow && FIsDocumentStarted) {
        const int r = table.PlacedRows;
        // Fetched again in each pass, because BeginTableSlot adds a new last slot.
        TzkTableSlot& slot = table.Slots().back();
        if (table.RowsLeftOut > 0) { // the table was cut: every later row is left out too
            ++table.RowsLeftOut;
            table.ReleaseRows(r, 1);
            // A row left out still counts as placed, so the loop moves on and row numbers stay
            // absolute.
            ++table.PlacedRows;
            continue;
        }
        // A row taller than the page (less the title row going with it) is cut to it, and so
        // is placed alone on a page.
        const double pageTop = table.InBand ? table.Y() : FBandRect.Top;
        // With the bottom at 2900, the top at 100 and a title of 200 the room is 2600, and a row
        // of 5000 is cut to that. Rounding down matters as row heights are stored as whole units:
        // 2600.7 rounded up to 2601 would exceed the page.
        const double room =
            std::floor(bottom - pageTop - (slot.HasTitle ? table.TitleRowHeight() : 0));
        double h = table.RowHeights()[static_cast<std::size_t>(r)];
        if (h > room) {
            h = std::max(room, 0.0);
            // Stored as well, because EncodeTable reads the height from the table.
            table.SetRowHeight(r, h);
        }
        const bool fits = table.NextY + h <= bottom;
        // The first row on a page begun here is taken even if it does not fit; otherwise one row
        // could begin page after page without end. In the usual case a row of 150 at NextY 900
        // with the bottom at 1000 begins a page, is tried again in the next pass and goes at its
        // top.
        if (fits || (atPageTop && slot.RowCount == 0)) {
            if (slot.RowCount == 0) {
                slot.FirstRow = r;
            }
            ++slot.RowCount;
            table.NextY += h;
            ++table.PlacedRows;
            continue;
        }
        // The first row that finds no room ends the table: once RowsLeftOut is above 0, the check
        // at the top of the loop leaves out the rows after it, even ones low enough to fit.
        if (table.InBand || !FAutoPaginate) {
            ++table.RowsLeftOut;
            table.ReleaseRows(r, 1);
            ++table.PlacedRows;
            continue;
        }
        // The title goes with the first rows: a slot left without rows passes it on.
        const bool withTitle = slot.HasTitle && slot.RowCount == 0;
        // With a title of 200 at 650, a bottom of 1000 and a first row of 300, the title would
        // stand alone on the old page. The flag is cleared before NewPage, so that page shows
        // neither. Once a slot has rows it keeps its title, and later pages get none.
        if (withTitle) {
            slot.HasTitle = false;
        }
        const int page = FCurrentPage;
        NewPage();
        if (!FIsDocumentStarted || FCurrentPage == page) {
            // No new page could begin (called back from an event): the rest is left out.
            ++table.RowsLeftOut;
            table.ReleaseRows(r, 1);
            ++table.PlacedRows;
            continue;
        }
        // Comes after NewPage, so the slot item lands on the new page and FBandRect is that
        // page's. NextY and the bottom are taken from it too, as the old page's limits no longer
        // apply.
        BeginTableSlot(table, FBandRect.Top, withTitle);
        table.NextY = FBandRect.Top + (withTitle ? table.TitleRowHeight() : 0);
        bottom = FBandRect.Bottom;
        atPageTop = true;
    }
}

// Height of the whole open table in native units, including rows already drawn, released or left
// out. A title of 200 and two rows of 300 give 800. Until the title is measured, the height from
// the settings stands in for it; without an open table the result is 0.
double TzkCustomDocumentEngine::CalculateRowHeight() const {
    const TzkTableItem* open = FFlow->Table.Open();
    if (open == nullptr) {
        return 0;
    }
    const TzkTableItem& table = *open;
    double height = 0;
    if (table.Settings().EnableTitle()) {
        height = table.TitleRowHeight() > 0 ? table.TitleRowHeight()
                                            : table.Settings().StoredTitleHeight();
    }
    for (const std::uint32_t h : table.RowHeights()) {
        height += h;
    }
    return height;
}

// Adds a row and returns the room left below it in the caller's unit. With the bottom at 2900,
// NextY at 2500, a row of 300 and a factor of 10 the result is 10. A negative result is not only
// the failure value: a row too high for the rest of the page gives one too and moves to the next
// page when placed.
double TzkCustomDocumentEngine::NewRow(double height) {
    const double factor = FNativeConversionFactor;
    TzkTableItem* open = FFlow->Table.Open();
    if (!FIsDocumentStarted || open == nullptr) {
        return -1 / factor;
    }
    TzkTableItem& table = *open;
    const double usable = factor * (FPage.Height() - FPage.BottomMargin() - FPage.FooterHeight() -
                                    FPage.TopMargin() - FPage.HeaderHeight());
    const double title = table.Settings().EnableTitle() ? table.Settings().StoredTitleHeight() : 0;
    // The new row itself stays unplaced until the next NewRow or EndTable, so TextOut and
    // DrawImage can still raise its height.
    PlaceTableRows(table.RowCount()); // the row before is complete now
    // Has to be checked before `table` is used again: abandoning the document frees the table it
    // refers to.
    if (!FIsDocumentStarted) {
        return -1 / factor;
    }
    const double h = factor * height > usable - title ? std::floor(usable - title)
                                                      : std::nearbyint(NativeYPos(height));
    table.AddRow(h);
    const double bottom = table.InBand ? table.Y() + table.MaxHeight() : FBandRect.Bottom;
    // Uses the stored height rather than `h`, since AddRow rounds and caps it.
    return (bottom - table.NextY - table.RowHeights().back()) / factor;
}

double TzkCustomDocumentEngine::NewRow() {
    TzkTableItem* open = FFlow->Table.Open();
    if (!FIsDocumentStarted || open == nullptr) {
        return -1 / FNativeConversionFactor;
    }
    TzkTableSettings& settings = open->Settings();
    const double factor = FNativeConversionFactor;
    const double usable = factor * (FPage.Height() - FPage.BottomMargin() - FPage.FooterHeight() -
                                    FPage.TopMargin() - FPage.HeaderHeight());
    const double title = settings.EnableTitle() ? settings.StoredTitleHeight() : 0;
    // Lowers the table's own setting, so later rows without a given height use the new value too.
    // With 2800 usable and a title of 200, a setting of 3000 becomes 2599, just under the limit at
    // which NewRow(height) cuts.
    if (settings.StoredRowHeight() > usable - title) {
        settings.SetStoredRowHeight(usable - title - 1);
    }
    // The table's settings are native: the height is handed on in the caller's unit.
    return NewRow(std::nearbyint(settings.StoredRowHeight()) / NativeYPos(1));
}

// --- cells -------------------------------------------------------------------------------------

bool TzkCustomDocumentEngine::WrapCellText(const std::u16string& text, double width,
                                           TWideStrings& lines, const TFont& font) {
    // Wraps the text and finds out whether any of it was lost by comparing the characters in the
    // lines with those in the text. Spaces and line breaks are not counted, because losing them at
    // a line end is normal. Returns true if the cell is too narrow and the text was wrapped wider
    // than asked.
    WrapTextIntoLines(text, width, width, lines, false, font);
    std::size_t kept = 0;
    for (const std::u16string& line : lines) {
        kept += KeptUnits(line);
    }
    if (kept == KeptUnits(text)) {
        return false;
    }
    // A character is wider than the room: every line gets at least one character, and what
    // sticks out of the cell is clipped.
    double widest = 0;
    // Goes by code point, so that a surrogate pair is measured as the one character it forms.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        NextCodePoint(text, i);
        widest = std::max<double>(widest, TextSize(text.substr(start, i - start), font).cx);
    }
    lines.Clear();
    // Keeps the second wrap from being given a width of 0 when the characters measure nothing.
    widest = std::max(widest, 1.0);
    WrapTextIntoLines(text, widest, widest, lines, false, font);
    return true;
}

// Adds text to the newest row, wraps it at once and raises the row to hold it. A second text for
// the same cell can still raise the row or widen the column, but EncodeTable draws only the first
// item of a column.
void TzkCustomDocumentEngine::TextOut(int columnNo, const std::u16string& text) {
    TzkTableItem* open = FFlow->Table.Open();
    if (open == nullptr || !CanDrawText()) {
        return;
    }
    TzkTableItem& table = *open;
    const int row = table.RowCount();
    if (row < 0 || columnNo < 0 || columnNo >= table.ColCount()) {
        return;
    }
    TzkColumn& column = table.Columns()[static_cast<std::size_t>(columnNo)];
    const TzkRect& m = table.Settings().StoredInternalMargin();
    const bool autoAdjust = table.Settings().AutoAdjustColumnWidth();
    auto item = std::make_unique<TzkTextItem>();
    // Until drawing, X and Y hold the column index and row number, not a position; EncodeTable
    // finds the item by this X.
    item->SetX(columnNo);
    item->SetY(row);
    // EncodeTable replaces this font with the table's, or with the one OnCellDraw chose. The line
    // breaks and the row height below are therefore measured with the table's font.
    item->SetFont(FFont);
    item->SetBrush(FBrush);
    item->SetTextEffects(FTextEffects);
    const double width =
        std::nearbyint(column.StoredWidth()) - std::nearbyint(m.Left) - std::nearbyint(m.Right);
    const std::u16string shown = ReplacePlaceHolders(text, false);
    if (autoAdjust) {
        const int needed =
            WrapTextIntoLines(shown, width, width, item->Lines(), true, table.Font());
        // A needed width of 1100 with margins of 50 on each side widens a column of 1000 to 1200.
        // The width belongs to the column, so rows added earlier but not yet drawn get it too.
        if (needed + m.Left + m.Right > column.StoredWidth()) {
            column.SetStoredWidth(needed + m.Left + m.Right, true);
        }
    } else if (WrapCellText(shown, width, item->Lines(), table.Font())) {
        // Drawn clipped to the cell: EncodeTable sets the rectangle.
        item->SetIsClipRect(true);
        ReportWarning(ETableCellTooNarrow(row, columnNo));
    }
    table.GrowRow(row, std::nearbyint(LineHeight(table.Font()) * item->Lines().Count()) +
                           std::nearbyint(m.Top) + std::nearbyint(m.Bottom));
    table.RowItems(row)->push_back(std::move(item));
}

void TzkCustomDocumentEngine::DrawImage(int columnNo, double width, double height,
                                        const TGraphic& graphic) {
    TzkTableItem* open = FFlow->Table.Open();
    if (open == nullptr || !CanDrawImages()) {
        return;
    }
    TzkTableItem& table = *open;
    const int row = table.RowCount();
    if (row < 0 || columnNo < 0 || columnNo >= table.ColCount()) {
        return;
    }
    const int index = AddImageAsResource(graphic, Preferences().UseImagesAsResources());
    // Without a stored image the cell stays empty, and neither the row nor the column changes.
    if (index < 0) {
        return;
    }
    auto item = std::make_unique<TzkImageItem>();
    item->Settings().Assign(FImageSettings);
    if (FImageSettings.IsFrame()) {
        item->Frame().Assign(FFrame);
        item->Pen().Assign(FPen);
    }
    item->Brush().Assign(FBrush);
    item->SetIndexNo(index);
    item->SetX(columnNo);
    item->SetY(row);
    TzkColumn& column = table.Columns()[static_cast<std::size_t>(columnNo)];
    const TzkRect m = table.Settings().InternalMargin();
    const double w = FImageSettings.AutoSize() ? graphic.Width() : NativeXPos(width);
    const double h = FImageSettings.AutoSize() ? graphic.Height() : NativeYPos(height);
    double e = std::nearbyint(m.Left + m.Right + w);
    double r = 0;
    if (table.Settings().AutoAdjustColumnWidth()) {
        if (e > column.StoredWidth()) {
            column.SetStoredWidth(e, true);
        }
        r = std::nearbyint(h + m.Top + m.Bottom);
    } else {
        // Too wide an image is reduced to the column and its height follows in proportion. With a
        // column of 1000 and margins of 50 on every side, an image of 1800 by 900 becomes 900 by
        // 450, and the row needs 550.
        if (e > column.StoredWidth()) {
            e = std::nearbyint(column.StoredWidth());
        }
        // An image without width keeps only the margins' height.
        r = std::nearbyint((w > 0 ? (e - m.Left - m.Right) * h / w : 0) + m.Top + m.Bottom);
    }
    if (r >= 0) {
        table.GrowRow(row, r);
    }
    // The size was settled above, so automatic sizing is turned off in the item's own settings;
    // the engine's image settings stay as they are.
    item->Settings().SetAutoSize(false);
    item->SetWidth(std::max(e - m.Left - m.Right, 0.0));
    item->SetHeight(std::max(r - m.Top - m.Bottom, 0.0));
    item->SetDisplayRect(zkRect(0, 0, item->Width(), item->Height()));
    table.RowItems(row)->push_back(std::move(item));
}

// --- accessors ---------------------------------------------------------------------------------

TzkColumn* TzkCustomDocumentEngine::GetColumns(int index) {
    TzkTableItem* open = FFlow->Table.Open();
    if (open == nullptr || index < 0 || index >= open->ColCount()) {
        return nullptr;
    }
    return &open->Columns()[static_cast<std::size_t>(index)];
}

// Copies the alignment, title and width and leaves the rest of the target column alone. Without an
// open table or with an index out of range nothing happens.
void TzkCustomDocumentEngine::SetColumns(int index, const TzkColumn& column) {
    if (TzkColumn* target = GetColumns(index)) {
        target->SetAlignment(column.Alignment());
        target->SetTitle(column.Title());
        target->SetWidth(column.Width());
    }
}

// Gives nullptr for rows whose cells were dropped after drawing or for lack of room, so callers
// must check even an index that was valid before.
TzkDocumentItemList* TzkCustomDocumentEngine::GetRowItemsList(int index) {
    TzkTableItem* open = FFlow->Table.Open();
    return open != nullptr ? open->RowItems(index) : nullptr;
}

void TzkCustomDocumentEngine::SetRowItemsList(int index, TzkDocumentItemList items) {
    if (TzkTableItem* open = FFlow->Table.Open()) {
        open->SetRowItems(index, std::move(items));
    }
}

// --- drawing -----------------------------------------------------------------------------------

void TzkCustomDocumentEngine::EncodeTable(TzkTableItem& item) {
    // Draws one slot: its title row, if it has one, then its rows from slot.Y downwards. Each cell
    // gets its background, frame lines and content, in that order.
    const int slotIndex = item.DrawingSlot();
    if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= item.Slots().size()) {
        return;
    }
    const TzkTableSlot slot = item.Slots()[static_cast<std::size_t>(slotIndex)];
    const TzkRect& m = item.Settings().StoredInternalMargin();
    double y = slot.Y;
    // The loop can run from the title row straight on to the rows because a slot with a title has
    // a FirstRow of 0. Without one, a FirstRow of 4 and a RowCount of 3 draw rows 4 to 6.
    const int first = slot.HasTitle ? -1 : slot.FirstRow;
    for (int r = first; r < slot.FirstRow + slot.RowCount; ++r) {
        const double h =
            r < 0 ? item.TitleRowHeight() : item.RowHeights()[static_cast<std::size_t>(r)];
        TzkCellItemList* cells = r < 0 ? nullptr : item.RowItems(r);
        double x = item.X();
        for (int j = 0; j < item.ColCount(); ++j) {
            const TzkColumn& column = item.Columns()[static_cast<std::size_t>(j)];
            if (j > 0) {
                x += item.Columns()[static_cast<std::size_t>(j - 1)].StoredWidth();
            }
            // A column that starts inside the width is drawn in full: with a maximum of 1000 and
            // three columns of 600, the second reaches to 1200 and the third is skipped.
            if (x - item.X() >= item.MaxWidth()) {
                break;
            }
            const double w = column.StoredWidth();
            // Fresh copies for each cell, so what OnCellDraw changes for one cell does not carry
            // over to the next.
            TPen pen = item.Pen();
            TBrush brush = item.Brush();
            TFont font = item.Font();
            TzkFrame frame;
            TzkHAlignment alignment = column.Alignment();
            if (OnCellDraw) {
                OnCellDraw(*this, r, alignment, frame, font, brush, pen, j);
            }
            TPen clear = pen;
            clear.Style = TPenStyle::psClear;
            EncodeRect(x, y, x + w, y + h, clear, &brush);
            if (frame.IsLeft()) {
                EncodeLine(x, y, x, y + h, pen);
            }
            if (frame.IsTop()) {
                EncodeLine(x, y, x + w, y, pen);
            }
            if (frame.IsRight()) {
                EncodeLine(x + w, y, x + w, y + h, pen);
            }
            if (frame.IsBottom()) {
                EncodeLine(x, y + h, x + w, y + h, pen);
            }
            if (!(m.Left + m.Right < w && m.Top + m.Bottom < h)) {
                continue; // the margins leave no room for content
            }
            // Wrapped again here with the font OnCellDraw may have changed, while the row keeps
            // the height measured from the table's font.
            if (r < 0) {
                TzkTextItem title;
                title.SetFont(font);
                title.SetBrush(brush);
                title.SetTextEffects(item.TextEffects());
                const std::u16string shown = ReplacePlaceHolders(column.Title(), false);
                const double width = w - m.Left - m.Right;
                if (item.Settings().AutoAdjustColumnWidth()) {
                    WrapTextIntoLines(shown, width, width, title.Lines(), true, font);
                } else if (WrapCellText(shown, width, title.Lines(), font)) {
                    title.SetIsClipRect(true);
                    title.SetClipRect(zkRect(x, y, x + w, y + h));
                }
                if (title.Lines().Count() > 0 && title.Lines().Get(0).empty()) {
                    title.Lines().Delete(0);
                }
                title.SetX(x);
                title.SetY(y);
                LayoutTextRect(title, alignment, TzkVAlignment::vaTop, w, h, m);
                continue;
            }
            if (cells == nullptr) {
                continue;
            }
            // Only the first item of a column is drawn.
            const auto found = std::find_if(cells->begin(), cells->end(), [j](const auto& c) {
                if (const auto* t = dynamic_cast<const TzkTextItem*>(c.get())) {
                    return t->X() == j;
                }
                const auto* i = dynamic_cast<const TzkImageItem*>(c.get());
                return i != nullptr && i->X() == j;
            });
            if (found == cells->end()) {
                continue;
            }
            if (auto* text = dynamic_cast<TzkTextItem*>(found->get())) {
                const double oldX = text->X(), oldY = text->Y();
                // A font changed by the handler applies to the lines as TextOut broke them; the
                // text is not wrapped again.
                text->SetFont(font);
                text->SetBrush(brush);
                text->SetX(x);
                text->SetY(y);
                if (text->IsClipRect()) { // too narrow a cell
                    text->SetClipRect(zkRect(x, y, x + w, y + h));
                }
                LayoutTextRect(*text, alignment, TzkVAlignment::vaTop, w, h, m);
                // X must become the column index again, or the search above would miss this item
                // when a table in a band is drawn on the next page.
                text->SetX(oldX);
                text->SetY(oldY);
            } else if (auto* image = dynamic_cast<TzkImageItem*>(found->get())) {
                const double oldX = image->X(), oldY = image->Y();
                image->Pen().Assign(pen);
                image->Brush().Assign(brush);
                image->SetWidth(std::min(image->Width(), w - m.Left - m.Right));
                image->SetHeight(std::min(image->Height(), h - m.Top - m.Bottom));
                image->SetX(x + m.Left);
                image->SetY(y + m.Top);
                image->SetDisplayRect(zkRect(image->X(), image->Y(), image->X() + image->Width(),
                                             image->Y() + image->Height()));
                EncodeImage(*image);
                image->SetX(oldX);
                image->SetY(oldY);
            }
        }
        y += h;
    }
    // A slot on a page is drawn once; a table in a band is drawn on every page.
    if (!item.InBand) {
        // Frees the cell contents page by page, so a long table does not hold them all until it
        // ends.
        item.ReleaseRows(slot.FirstRow, slot.RowCount);
    }
}

} // namespace pressglint
