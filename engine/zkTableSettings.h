#pragma once
/// \file
/// Table settings (TzkTableSettings) and table columns (TzkColumn). The table item itself
/// lives in zkTableItems.h.

#include "engine/zkTextSettings.h"
#include "engine/zkUtils3.h"
#include "platform/text/Unicode.h"

#include <functional>
#include <string>
#include <string_view>

namespace pressglint {

/// The settings a new table is made with. Lengths are stored in native units: setters store
/// value x NativeFactor, getters return stored / NativeFactor (InternalMargin too). The
/// engine's own object gets the engine's unit factor (SetMeasurementUnit); a fresh object has
/// factor 1 and so speaks native units.
class TzkTableSettings {
public:
    double ColumnWidth() const { return FColumnWidth / FNativeFactor; }
    void SetColumnWidth(double v) { FColumnWidth = v * FNativeFactor; }
    double RowHeight() const { return FRowHeight / FNativeFactor; }
    void SetRowHeight(double v) { FRowHeight = v * FNativeFactor; }
    double TitleHeight() const { return FTitleHeight / FNativeFactor; }
    void SetTitleHeight(double v) { FTitleHeight = v * FNativeFactor; }
    /// The space between a cell's edges and its content.
    TzkRect InternalMargin() const { return zkRect(FInternalMargin, 1.0 / FNativeFactor); }
    void SetInternalMargin(const TzkRect& v) { FInternalMargin = zkRect(v, FNativeFactor); }
    /// Columns grow to the width their content needs (text is then not wrapped).
    bool AutoAdjustColumnWidth() const { return FAutoAdjustColumnWidth; }
    void SetAutoAdjustColumnWidth(bool v) { FAutoAdjustColumnWidth = v; }
    /// A title row of the columns' titles above the first rows.
    bool EnableTitle() const { return FEnableTitle; }
    void SetEnableTitle(bool v) { FEnableTitle = v; }
    double NativeFactor() const { return FNativeFactor; }
    /// A factor of 0 or below is ignored (it would make every getter divide by it).
    void SetNativeFactor(double f) {
        if (f > 0) {
            FNativeFactor = f;
        }
    }

    /// The values as stored (native units for the engine's own object).
    double StoredColumnWidth() const { return FColumnWidth; }
    double StoredRowHeight() const { return FRowHeight; }
    double StoredTitleHeight() const { return FTitleHeight; }
    const TzkRect& StoredInternalMargin() const { return FInternalMargin; }
    void SetStoredRowHeight(double v) { FRowHeight = v; }

    /// Copies every stored value but NativeFactor, so a copy with factor 1 reports native units.
    void Assign(const TzkTableSettings& o) {
        FColumnWidth = o.FColumnWidth;
        FRowHeight = o.FRowHeight;
        FTitleHeight = o.FTitleHeight;
        FInternalMargin = o.FInternalMargin;
        FAutoAdjustColumnWidth = o.FAutoAdjustColumnWidth;
        FEnableTitle = o.FEnableTitle;
    }
    /// Takes `o`'s stored lengths as lengths in a unit of `factor` native units each.
    void AssignScaled(const TzkTableSettings& o, double factor) {
        Assign(o);
        FColumnWidth *= factor;
        FRowHeight *= factor;
        FTitleHeight *= factor;
        FInternalMargin = zkRect(FInternalMargin, factor);
    }

private:
    double FColumnWidth = 0, FRowHeight = 0, FTitleHeight = 0;
    TzkRect FInternalMargin;
    bool FAutoAdjustColumnWidth = false;
    bool FEnableTitle = false;
    double FNativeFactor = 1.0;
};

/// One column of a table: its width, the alignment of its cells and its title. The width is
/// set and read in the measurement unit, like the table settings' lengths: Width() returns
/// what SetWidth was given, and StoredWidth() is that in native units (value x NativeFactor).
/// The engine gives the columns of a table it opens its unit factor, and a new one when
/// SetMeasurementUnit changes the unit while the table is open; a fresh column has factor 1
/// and so speaks native units.
class TzkColumn {
public:
    double Width() const { return FWidth; }
    /// Stores the width (measurement unit), then calls Onchange with it.
    void SetWidth(double v) {
        FWidth = v;
        if (Onchange) {
            Onchange(v);
        }
    }
    /// The width in native units.
    double StoredWidth() const { return FWidth * FNativeFactor; }
    /// Sets the width in native units; with `notify`, Onchange then gets it in the
    /// measurement unit.
    void SetStoredWidth(double v, bool notify = false) {
        FWidth = v / FNativeFactor;
        if (notify && Onchange) {
            Onchange(FWidth);
        }
    }
    double NativeFactor() const { return FNativeFactor; }
    /// The width keeps its size: Width() then gives it in the unit of the new factor. A factor
    /// of 0 or below is ignored (it would make widths infinite).
    void SetNativeFactor(double f) {
        if (f > 0) {
            FWidth = FWidth * FNativeFactor / f;
            FNativeFactor = f;
        }
    }
    TzkHAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TzkHAlignment a) { FAlignment = a; }
    const std::u16string& Title() const { return FTitle; }
    void SetTitle(const std::u16string& t) { FTitle = t; }
    void SetTitle(std::string_view t) { SetTitle(Utf8Argument(t, "TzkColumn::SetTitle")); }
    /// Called after every SetWidth, and when the engine widens the column to its content,
    /// with the new width in the measurement unit.
    std::function<void(double)> Onchange;

private:
    double FWidth = 0;
    double FNativeFactor = 1.0;
    TzkHAlignment FAlignment = TzkHAlignment::haLeft;
    std::u16string FTitle;
};

} // namespace pressglint
