// TzkMetafileProcessor: the text records (EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW): the opaque
// background, the characters and their spacing, the reference point turned into the text's
// top-left corner.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkMetafileProcessor_internal.h"
#include "engine/zkTextItems.h"
#include "platform/text/FontService.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pressglint {

namespace {

// The EMRTEXT block starts after the record's bounds, graphics mode and scales.
constexpr std::uint64_t CTextAt = 36;

/// The font's ascent in ems, as the outputs place a text's baseline below its top: measured
/// at 1000 pixels to the em, so that rounding to whole pixels does not show.
double AscentPerEm(const TFont& font) {
    TFont large = font;
    large.SetHeight(-1000);
    const int ascent = GetTextMetricsW(GetFontHandle(large)).tmAscent;
    return ascent > 0 ? ascent / 1000.0 : 1.0;
}

} // namespace

void TzkMetafileProcessor::ExtTextOut(const emf::TRecordView& rec, bool wide) {
    const auto reference = rec.At<U_POINTL>(CTextAt);
    const auto count = rec.U32(CTextAt + 8);
    const auto offString = rec.U32(CTextAt + 12);
    const auto options = rec.U32(CTextAt + 16);
    if (!reference || !count || !offString || !options) {
        return;
    }
    // Without ETO_NO_RECT a rectangle comes before the offset of the spacing array.
    const bool hasRect = (*options & U_ETO_NO_RECT) == 0;
    const auto rect = hasRect ? rec.At<U_RECTL>(CTextAt + 20) : std::optional<U_RECTL>{};
    const auto offDx = rec.U32(CTextAt + (hasRect ? 36 : 20));
    if ((hasRect && !rect) || !offDx) {
        return;
    }
    const TRect box = rect ? emf::ToRect(*rect) : TRect{0, 0, -1, -1};
    const bool noBox = box.Left == 0 && box.Top == 0 && box.Right == -1 && box.Bottom == -1;

    // 1. The opaque background.
    if ((*options & U_ETO_OPAQUE) != 0 && !noBox && FProcessShape) {
        const TzkPoint a = Place(box.Left, box.Top), b = Place(box.Right, box.Bottom);
        if (a.X != b.X && a.Y != b.Y) {
            auto shape = NewShape(TzkShapeType::stRectangle, true);
            shape->Pen.Style = TPenStyle::psClear;
            shape->Brush->Color = FBKColor;
            shape->Brush->Bitmap.reset();
            shape->Brush->Style = FCurrentBrush.Style == TBrushStyle::bsClear
                                      ? TBrushStyle::bsClear
                                      : TBrushStyle::bsSolid;
            shape->Points = {a, b};
            Add(std::move(shape));
        } else {
            auto line = NewShape(TzkShapeType::stLine, false);
            line->Pen.Color = FCurrentBrush.Color;
            line->Points = {a, b};
            Add(std::move(line));
        }
    }
    if (*count == 0) {
        return;
    }
    // Glyph indices name no characters: there is no text to carry.
    if ((*options & U_ETO_GLYPH_INDEX) != 0) {
        return;
    }

    // 2. The characters, each with its advance (ETO_PDY gives an x and a y advance each).
    std::vector<std::uint16_t> units;
    if (wide) {
        if (!rec.Array<std::uint16_t>(*offString, *count, units)) {
            return;
        }
    } else {
        std::vector<std::uint8_t> bytes;
        if (!rec.Array<std::uint8_t>(*offString, *count, bytes)) {
            return;
        }
        units.assign(bytes.begin(), bytes.end());
    }
    const std::uint64_t perChar = (*options & U_ETO_PDY) != 0 ? 2 : 1;
    std::vector<std::int32_t> dx;
    if (*offDx != 0 && !rec.Array<std::int32_t>(*offDx, std::uint64_t{*count} * perChar, dx)) {
        return; // the spacing array leaves the record
    }
    const bool symbol = FSymbolCharsetFontIdx == -1;
    const double advanceScale =
        FXForm.eM11 * (IsAnisotropic() ? FMapMXmul : 1.0) * SX() * OuterScale();
    std::u16string text;
    std::vector<double> advances;
    bool isWide = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint16_t c = units[i];
        if (wide && symbol) {
            c &= 0xFF;
        } else if (wide) {
            isWide = isWide || c > 255;
        }
        if (c == 0) {
            continue;
        }
        text.push_back(static_cast<char16_t>(c));
        if (!dx.empty()) {
            const double a = dx[static_cast<std::size_t>(i * perChar)] * advanceScale;
            advances.push_back(std::isfinite(a) ? std::clamp(a, -1e6, 1e6) : 0.0);
        }
    }
    if (text.empty()) {
        return;
    }

    // 3. The item and its advances.
    auto item = std::make_unique<TzkTextItem>();
    item->SetIsFromMetafile(true);
    item->SetIsWideString(isWide);
    double width = 0;
    for (double a : advances) {
        width += a;
    }
    item->SetCharSpaceArray(std::move(advances));

    TFont font = FCurrentFont.Font;
    font.Color = FTextColor;
    const HFONT handle = GetFontHandle(font);
    const TSize measured = GetTextExtentPoint32W(handle, text);
    // The font's size already holds the played metafile's scale (and the device's).
    if (width == 0) {
        width = measured.cx * SX();
    }

    // 4. The reference point.
    const bool updateCP =
        FTextAlignment.Contains(TzkEMFAlignment::TA_UPDATECP) && FCombineCharsToSentence;
    TzkPoint p = updateCP ? Place(FCurrentPathPoint.X, FCurrentPathPoint.Y)
                          : Place(reference->x, reference->y);
    if (updateCP) {
        p.X += FUpdatePathX;
        FUpdatePathX += FTextAlignment.Contains(TzkEMFAlignment::TA_RIGHT) ? -width : width;
    }

    // 5. The clip rectangle.
    if ((*options & U_ETO_CLIPPED) != 0 && !noBox) {
        const TzkPoint a = Place(box.Left, box.Top), b = Place(box.Right, box.Bottom);
        item->SetIsClipRect(true);
        item->SetClipRect(TzkRect{a.X, a.Y, b.X, b.Y});
    }

    // 6. Font, rotation, reading order.
    item->SetFont(font);
    item->SetRotationAngle(static_cast<std::int32_t>(std::lround(FCurrentFont.RotateFont / 10.0)));
    if (FTextAlignment.Contains(TzkEMFAlignment::TA_RTLREADING)) {
        item->SetBiDiMode(TBiDiMode::bdRightToLeft);
    }

    // 7. The top-left corner from the reference point.
    const double angle = FCurrentFont.RotateFont / 10.0 * std::numbers::pi / 180.0;
    const double em = font.Size * CPixelsPerInch / 72.0 * SY();
    const double lineHeight = measured.cy * SY();
    const bool baseline = FTextAlignment.Contains(TzkEMFAlignment::TA_BASELINE);
    const bool bottom = FTextAlignment.Contains(TzkEMFAlignment::TA_BOTTOM);
    const bool center = FTextAlignment.Contains(TzkEMFAlignment::TA_CENTER);
    const bool right = FTextAlignment.Contains(TzkEMFAlignment::TA_RIGHT);
    // The corner lies d above and w before the reference point along the text's direction:
    // it moves by sqrt(d^2 + w^2) in the direction angle - atan2(d, w) (atan2, so that a text
    // of no width, or a reference on the top edge, needs no division).
    const double d = baseline ? em * AscentPerEm(font) : bottom ? lineHeight : 0;
    const double w = center ? width / 2 : right ? width : 0;
    const double theta = std::atan2(d, w);
    const double r = std::hypot(d, w);
    p.Y += std::sin(angle - theta) * r;
    p.X -= std::cos(angle - theta) * r;
    item->SetX(p.X);
    item->SetY(p.Y);
    TBrush brush;
    brush.Color = FBKColor;
    brush.Style = FBKMode == 1 ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
    item->SetBrush(brush);
    item->Lines().Add(text);
    Add(std::move(item));
}

} // namespace pressglint
