#pragma once
/// \file
/// The text items of a page: TzkTextItem (positioned text), TzkTextBoxItem (text wrapped in a
/// box) and TzkParagraphItem (a flowing paragraph). Positions and sizes are native units in
/// page coordinates. Each item owns copies of the font, brush and settings it was made with,
/// so later changes to the engine do not reach it.

#include "engine/zkClasses3.h"
#include "engine/zkCstDocEng.h"
#include "engine/zkImageSettings.h"
#include "engine/zkTextSettings.h"

#include <vector>

namespace pressglint {

/// What every text item holds: its position, its lines and copies of the font, brush and
/// text effects it was made with.
class TzkTextContent {
public:
    /// Native position of the top-left corner (of the top-right end for a text item aligned
    /// haRight).
    double X() const { return FX; }
    double Y() const { return FY; }
    void SetX(double v) { FX = v; }
    void SetY(double v) { FY = v; }
    TWideStrings& Lines() { return FLines; }
    const TWideStrings& Lines() const { return FLines; }
    void SetLines(const TWideStrings& v) { FLines = v; }
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& v) { FFont.Assign(v); }
    /// Background of the text.
    TBrush& Brush() { return FBrush; }
    const TBrush& Brush() const { return FBrush; }
    void SetBrush(const TBrush& v) { FBrush.Assign(v); }
    TzkTextEffects& TextEffects() { return FTextEffects; }
    const TzkTextEffects& TextEffects() const { return FTextEffects; }
    void SetTextEffects(const TzkTextEffects& v) { FTextEffects.Assign(v); }

private:
    double FX = 0, FY = 0;
    TWideStrings FLines;
    TFont FFont;
    TBrush FBrush;
    TzkTextEffects FTextEffects;
};

/// One piece of positioned text; replayed to EncodeText. Output engines write line 0.
class TzkTextItem : public TzkDocumentItem, public TzkTextContent {
public:
    TzkTextItem() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    /// Degrees, counter-clockwise.
    std::int32_t RotationAngle() const { return FRotationAngle; }
    void SetRotationAngle(std::int32_t v) { FRotationAngle = v; }
    /// The text is clipped to ClipRect. Setting it false also zeroes ClipRect.
    bool IsClipRect() const { return FIsClipRect; }
    void SetIsClipRect(bool v) {
        FIsClipRect = v;
        if (!v) {
            FClipRect = TzkRect{};
        }
    }
    /// Native clip rectangle (page coordinates).
    const TzkRect& ClipRect() const { return FClipRect; }
    void SetClipRect(const TzkRect& r) { FClipRect = r; }
    /// How X relates to the text.
    TzkHAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TzkHAlignment v) { FAlignment = v; }
    /// Made by the metafile translation.
    bool IsFromMetafile() const { return FIsFromMetafile; }
    void SetIsFromMetafile(bool v) { FIsFromMetafile = v; }
    /// Set by the metafile translation for text that came as UTF-16.
    bool IsWideString() const { return FIsWideString; }
    void SetIsWideString(bool v) { FIsWideString = v; }
    /// Reading order.
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode v) { FBiDiMode = v; }
    /// Advances of the characters as a metafile gave them (native units); empty otherwise.
    std::vector<double>& CharSpaceArray() { return FCharSpaceArray; }
    const std::vector<double>& CharSpaceArray() const { return FCharSpaceArray; }
    void SetCharSpaceArray(std::vector<double> v) { FCharSpaceArray = std::move(v); }

private:
    std::int32_t FRotationAngle = 0;
    bool FIsClipRect = false;
    TzkRect FClipRect;
    TzkHAlignment FAlignment = TzkHAlignment::haLeft;
    bool FIsFromMetafile = false;
    bool FIsWideString = false;
    TBiDiMode FBiDiMode = TBiDiMode::bdLeftToRight;
    std::vector<double> FCharSpaceArray;
};

/// Text wrapped into a box with a frame; replayed to EncodeTextBox. X, Y is the box's
/// top-left corner; Lines holds the wrapped lines.
class TzkTextBoxItem : public TzkTextItem {
public:
    TzkTextBoxItem() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    double BoxWidth() const { return FBoxWidth; }
    double BoxHeight() const { return FBoxHeight; }
    void SetBoxWidth(double v) { FBoxWidth = v; }
    void SetBoxHeight(double v) { FBoxHeight = v; }
    /// Which box edges are drawn, and the internal margins (native units: no parent).
    TzkFrame& Frame() { return FFrame; }
    const TzkFrame& Frame() const { return FFrame; }
    void SetFrame(const TzkFrame& v) { FFrame.Assign(v); }
    TzkHAlignment HAlign() const { return FHAlign; }
    void SetHAlign(TzkHAlignment v) { FHAlign = v; }
    TzkVAlignment VAlign() const { return FVAlign; }
    void SetVAlign(TzkVAlignment v) { FVAlign = v; }
    /// The line of the box edges.
    TPen& Pen() { return FPen; }
    const TPen& Pen() const { return FPen; }
    void SetPen(const TPen& v) { FPen.Assign(v); }

private:
    double FBoxWidth = 0, FBoxHeight = 0;
    TzkFrame FFrame;
    TzkHAlignment FHAlign = TzkHAlignment::haLeft;
    TzkVAlignment FVAlign = TzkVAlignment::vaTop;
    TPen FPen;
};

/// A flowing paragraph (or the part of one that went to a later page); replayed to
/// EncodeParagraph. Lines holds the wrapped lines; Settings is a copy of the engine's
/// formatting (factor 1, so it reports native units).
class TzkParagraphItem : public TzkDocumentItem, public TzkTextContent {
public:
    TzkParagraphItem() = default;

    void Replay(TzkCustomDocumentEngine& engine) override;

    /// Width of the lines after the first (the first is FirstLineIndent narrower).
    double Width() const { return FWidth; }
    /// Room the paragraph has (while open), then the height it takes.
    double Height() const { return FHeight; }
    void SetWidth(double v) { FWidth = v; }
    void SetHeight(double v) { FHeight = v; }
    TzkTextFormatting& Settings() { return FSettings; }
    const TzkTextFormatting& Settings() const { return FSettings; }
    void SetSettings(const TzkTextFormatting& v) { FSettings.Assign(v); }
    /// Reading order; bdLeftToRight (the default) takes each paragraph's from its first
    /// strong character.
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode v) { FBiDiMode = v; }

private:
    double FWidth = 0, FHeight = 0;
    TzkTextFormatting FSettings;
    TBiDiMode FBiDiMode = TBiDiMode::bdLeftToRight;
};

} // namespace pressglint
