#pragma once
/// \file
/// The table item (TzkTableItem) and the per-page slot item that puts a table's rows on one
/// page (TzkTableSlotItem).
///
/// A table is laid out row by row as the caller adds rows: a row is placed when it is
/// complete (at the next NewRow or at EndTable), and a row that does not fit on the page
/// begins the table's next slot on a new page. Each slot records the rows of one page, so a
/// page can be output as soon as it is left, whatever the processing mode. The table item is
/// shared by the slot items of its pages and released with the last of them.

#include "engine/zkCstDocEng.h"
#include "engine/zkTableSettings.h"
#include "engine/zkTextSettings.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace pressglint {

/// The items of one table cell row: text items (X = column index, Y = row index) and image
/// items, in the order they were added.
using TzkCellItemList = TzkDocumentItemList;

/// The rows a table has on one page.
struct TzkTableSlot {
    /// First data row of the slot and the number of rows.
    int FirstRow = 0;
    int RowCount = 0;
    /// Native top of the slot's first row (of the title row when it has one).
    double Y = 0;
    /// The slot begins with the title row.
    bool HasTitle = false;
};

class TzkTableItem : public TzkDocumentItem {
public:
    TzkTableItem(TzkCustomDocumentEngine& parent, int colCount);

    /// Draws the slot set by DrawingSlot through EncodeTable.
    void Replay(TzkCustomDocumentEngine& engine) override;

    TzkCustomDocumentEngine& Parent() const { return *FParent; }
    /// Native top-left corner.
    double X() const { return FX; }
    double Y() const { return FY; }
    void SetX(double v) { FX = v; }
    void SetY(double v) { FY = v; }
    /// Index of the current row; -1 before the first row.
    std::int32_t RowCount() const { return FRowCount; }
    int ColCount() const { return static_cast<int>(FColumns.size()); }
    TFont& Font() { return FFont; }
    TBrush& Brush() { return FBrush; }
    TPen& Pen() { return FPen; }
    const TFont& Font() const { return FFont; }
    const TBrush& Brush() const { return FBrush; }
    const TPen& Pen() const { return FPen; }
    TzkTextEffects& TextEffects() { return FTextEffects; }
    const TzkTextEffects& TextEffects() const { return FTextEffects; }
    /// A copy of the engine's table settings (factor 1: native units).
    TzkTableSettings& Settings() { return FSettings; }
    const TzkTableSettings& Settings() const { return FSettings; }
    /// Room to the band's right and bottom edges from the table's corner (native).
    double MaxWidth() const { return FMaxWidth; }
    double MaxHeight() const { return FMaxHeight; }
    void SetMaxWidth(double v) { FMaxWidth = v; }
    void SetMaxHeight(double v) { FMaxHeight = v; }

    /// Native height of every row so far (never negative).
    const std::vector<std::uint32_t>& RowHeights() const { return FRowHeights; }
    std::vector<TzkColumn>& Columns() { return FColumns; }
    const std::vector<TzkColumn>& Columns() const { return FColumns; }
    /// The cell items of row `row`; nullptr outside 0 .. RowCount and for a row whose cells
    /// were drawn and freed (see ReleaseRows).
    TzkCellItemList* RowItems(int row);
    /// Replaces the cell items of row `row` (outside 0 .. RowCount: nothing).
    void SetRowItems(int row, TzkCellItemList items);

    /// Appends a row of `height` native units (a negative height counts as 0).
    void AddRow(double height);
    /// Sets the height of row `row` (a negative height counts as 0).
    void SetRowHeight(int row, double height);
    /// Grows row `row` to `height` when that is larger (a negative height changes nothing).
    void GrowRow(int row, double height);

    /// The slots laid out so far, one a page in page order.
    const std::vector<TzkTableSlot>& Slots() const { return FSlots; }
    std::vector<TzkTableSlot>& Slots() { return FSlots; }
    /// The slot EncodeTable draws now.
    int DrawingSlot() const { return FDrawingSlot; }
    void SetDrawingSlot(int s) { FDrawingSlot = s; }
    /// Height of the title row as laid out (native; 0 until the first row is placed).
    double TitleRowHeight() const { return FTitleRowHeight; }
    void SetTitleRowHeight(double v) { FTitleRowHeight = v; }

    // Layout state while the table is open (engine use).
    /// Rows placed into slots so far.
    int PlacedRows = 0;
    /// Native top of the next row on the slot's page.
    double NextY = 0;
    /// Rows that did not fit and were left out (AutoPaginate off, or a table in a band).
    int RowsLeftOut = 0;
    /// The table lies in a header, footer, watermark or stamp band: it has one slot, drawn on
    /// every page.
    bool InBand = false;
    /// Frees the cell items of rows that have been drawn and will not be drawn again. Once
    /// every row before it is released too, a row's entry goes as well: a table drawn page
    /// by page holds the cells of its last rows only, however many rows it has.
    void ReleaseRows(int firstRow, int count);

private:
    TzkCustomDocumentEngine* FParent;
    double FX = 0, FY = 0;
    std::int32_t FRowCount = -1;
    TFont FFont;
    TBrush FBrush;
    TPen FPen;
    TzkTextEffects FTextEffects;
    TzkTableSettings FSettings;
    double FMaxWidth = 0, FMaxHeight = 0;
    std::vector<std::uint32_t> FRowHeights;
    std::vector<TzkColumn> FColumns;
    /// The cells of rows FFirstHeldRow .. RowCount; the rows before were released.
    struct THeldRow {
        TzkCellItemList Cells;
        bool Released = false;
    };
    std::deque<THeldRow> FHeldRows;
    int FFirstHeldRow = 0;
    std::vector<TzkTableSlot> FSlots;
    int FDrawingSlot = 0;
    double FTitleRowHeight = 0;
};

/// The item of one page that draws one slot of a table.
class TzkTableSlotItem : public TzkDocumentItem {
public:
    TzkTableSlotItem(std::shared_ptr<TzkTableItem> table, int slot)
        : FTable(std::move(table)), FSlot(slot) {}
    void Replay(TzkCustomDocumentEngine& engine) override;
    TzkTableItem& Table() const { return *FTable; }
    int Slot() const { return FSlot; }

private:
    std::shared_ptr<TzkTableItem> FTable;
    int FSlot;
};

} // namespace pressglint
