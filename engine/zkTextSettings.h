#pragma once
/// \file
/// The settings objects of text: the alignments and reading orders, TzkTextEffects, the
/// borders (TzkBorder for the page, TzkParaBorder for paragraphs) and the paragraph settings
/// TzkTextFormatting.

#include "platform/graphics/Graphics.h"

#include <cstdint>

namespace pressglint {

/// How a text relates to its position or its line.
enum class TzkHAlignment : std::uint8_t { haLeft, haRight, haCenter, haJustify, haGeneral };
enum class TzkVAlignment : std::uint8_t { vaTop, vaCenter, vaBottom };
/// How glyphs are painted: filled, outlined, both, or not at all (trmInvisible: text that
/// readers find, select and copy but do not show, as the text layer over a scanned page).
enum class TzkTextRenderMode : std::uint8_t { trmFill, trmStroke, trmFillStroke, trmInvisible };
/// Raised or lowered text.
enum class TzkTextRise : std::uint8_t { trNormal, trSuperscript, trSubscript };
/// Reading order of a text.
enum class TBiDiMode : std::uint8_t {
    bdLeftToRight,
    bdRightToLeft,
    bdRightToLeftNoAlign,
    bdRightToLeftReadingOnly
};

/// Render mode, rise and horizontal scaling of text.
class TzkTextEffects {
public:
    void Assign(const TzkTextEffects& source) { *this = source; }
    TzkTextRenderMode TextRenderMode() const { return FTextRenderMode; }
    void SetTextRenderMode(TzkTextRenderMode v) { FTextRenderMode = v; }
    TzkTextRise TextRise() const { return FTextRise; }
    void SetTextRise(TzkTextRise v) { FTextRise = v; }
    /// The width of the glyphs in percent of their natural width (100: as the font draws
    /// them); values outside 1 .. 1000 are brought into that range.
    double HorizontalScaling() const { return FHorizontalScaling; }
    void SetHorizontalScaling(double v);
    bool operator==(const TzkTextEffects&) const = default;

private:
    TzkTextRenderMode FTextRenderMode = TzkTextRenderMode::trmFill;
    TzkTextRise FTextRise = TzkTextRise::trNormal;
    double FHorizontalScaling = 100;
};

inline void TzkTextEffects::SetHorizontalScaling(double v) {
    // NaN is taken as 100.
    FHorizontalScaling = v >= 1 ? (v <= 1000 ? v : 1000) : (v < 1 ? 1 : 100);
}

/// Which sides of a border are drawn, and with which line (the page border drawn at the
/// start of every processed page, EncodePageBorder).
class TzkBorder {
public:
    void Assign(const TzkBorder& source) { *this = source; }
    bool DrawBottom = false, DrawLeft = false, DrawTop = false, DrawRight = false;
    int Width = 1;
    TColor Color = clBlack;
    TPenStyle Style = TPenStyle::psSolid;
    /// True when at least one side is drawn.
    bool AnySide() const { return DrawBottom || DrawLeft || DrawTop || DrawRight; }
    bool operator==(const TzkBorder&) const = default;
};

/// The border of a paragraph: carried with the paragraph settings and copied, not drawn by
/// the output engines.
class TzkParaBorder : public TzkBorder {
public:
    using TzkBorder::Assign;
    void Assign(const TzkParaBorder& source) { *this = source; }
    std::int32_t SpaceFromText = 0;
    bool operator==(const TzkParaBorder&) const = default;
};

/// Paragraph settings. The four distances are stored in native units: their setters store
/// value x NativeFactor, their getters return stored / NativeFactor. The engine's own object
/// gets the engine's unit factor as NativeFactor (SetMeasurementUnit); a fresh object (items,
/// saved states) has factor 1 and so reports native units. Native*() read the stored values.
class TzkTextFormatting {
public:
    TzkTextFormatting() = default;
    TzkTextFormatting(const TzkTextFormatting&) = delete;
    TzkTextFormatting& operator=(const TzkTextFormatting&) = delete;

    /// Copies the four stored distances, LineSpacing, Alignment and the border; not
    /// NativeFactor.
    void Assign(const TzkTextFormatting& source) {
        FBeforeSpace = source.FBeforeSpace;
        FLeftIndent = source.FLeftIndent;
        FRightIndent = source.FRightIndent;
        FFirstLineIndent = source.FFirstLineIndent;
        FLineSpacing = source.FLineSpacing;
        FAlignment = source.FAlignment;
        FBorder.Assign(source.FBorder);
    }

    /// Vertical space added before a paragraph.
    double BeforeSpace() const { return FBeforeSpace / FNativeFactor; }
    void SetBeforeSpace(double v) { FBeforeSpace = v * FNativeFactor; }
    /// Indent from the band's left edge.
    double LeftIndent() const { return FLeftIndent / FNativeFactor; }
    void SetLeftIndent(double v) { FLeftIndent = v * FNativeFactor; }
    /// Indent from the band's right edge.
    double RightIndent() const { return FRightIndent / FNativeFactor; }
    void SetRightIndent(double v) { FRightIndent = v * FNativeFactor; }
    /// Extra indent of a paragraph's first line.
    double FirstLineIndent() const { return FFirstLineIndent / FNativeFactor; }
    void SetFirstLineIndent(double v) { FFirstLineIndent = v * FNativeFactor; }
    /// Multiplier of the line height (default 1). Layout takes a value of 0 or below (or
    /// not a number) as 1, so that no line has a height of 0.
    double LineSpacing() const { return FLineSpacing; }
    void SetLineSpacing(double v) { FLineSpacing = v; }
    /// LineSpacing as layout uses it: the value when it is above 0, else 1.
    double EffectiveLineSpacing() const { return FLineSpacing > 0 ? FLineSpacing : 1.0; }
    TzkHAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TzkHAlignment v) { FAlignment = v; }
    /// Native units per caller unit (default 1).
    double NativeFactor() const { return FNativeFactor; }
    void SetNativeFactor(double v) { FNativeFactor = v; }
    TzkParaBorder& Border() { return FBorder; }
    const TzkParaBorder& Border() const { return FBorder; }
    void SetBorder(const TzkParaBorder& v) { FBorder.Assign(v); }

    double NativeBeforeSpace() const { return FBeforeSpace; }
    double NativeLeftIndent() const { return FLeftIndent; }
    double NativeRightIndent() const { return FRightIndent; }
    double NativeFirstLineIndent() const { return FFirstLineIndent; }
    /// Multiplies the four stored distances by `factor` (the engine's SetTextFormatting turns
    /// a caller's lengths into native units this way).
    void ScaleDistances(double factor) {
        FBeforeSpace *= factor;
        FLeftIndent *= factor;
        FRightIndent *= factor;
        FFirstLineIndent *= factor;
    }

private:
    double FBeforeSpace = 0, FLeftIndent = 0, FRightIndent = 0, FFirstLineIndent = 0;
    double FLineSpacing = 1.0;
    TzkHAlignment FAlignment = TzkHAlignment::haLeft;
    double FNativeFactor = 1.0;
    TzkParaBorder FBorder;
};

} // namespace pressglint
