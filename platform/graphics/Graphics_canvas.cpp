// TCanvas on a bitmap, and drawing a bitmap onto a canvas (nearest neighbour, copy modes,
// transparency).
#include "platform/graphics/Graphics.h"

#include "platform/graphics/BitmapRows.h"

#include <algorithm>
#include <cstring>

namespace pressglint {

// Shared by FillRect and BitBlt. The tests use bitmap coordinates rather than offsets inside a
// rectangle, so hatches painted in adjoining rectangles line up. Lines repeat every 8 pixels: at
// (9, 1), x - y is 8, so the forward diagonal covers the pixel, while x + y is 10 and the backward
// one does not.
bool HatchCovers(TBrushStyle style, int x, int y) {
    const bool horizontal = (y & 7) == 0;
    const bool vertical = (x & 7) == 0;
    const bool forward = ((x - y) & 7) == 0;
    const bool backward = ((x + y) & 7) == 0;
    switch (style) {
    case TBrushStyle::bsSolid:
        return true;
    case TBrushStyle::bsClear:
        return false;
    case TBrushStyle::bsHorizontal:
        return horizontal;
    case TBrushStyle::bsVertical:
        return vertical;
    case TBrushStyle::bsFDiagonal:
        return forward;
    case TBrushStyle::bsBDiagonal:
        return backward;
    case TBrushStyle::bsCross:
        return horizontal || vertical;
    case TBrushStyle::bsDiagCross:
        return forward || backward;
    }
    // A style value outside the listed ones counts as solid.
    return true;
}

namespace {

TColor Combine(TCopyMode mode, TColor src, TColor dst) {
    switch (mode) {
    case TCopyMode::cmSrcCopy:
        return src;
    case TCopyMode::cmSrcAnd:
        return src & dst;
    case TCopyMode::cmSrcPaint:
        return src | dst;
    case TCopyMode::cmSrcInvert:
        // Drops bits above the 24 colour bits, where a high byte set in only one operand would
        // otherwise survive the XOR.
        return (src ^ dst) & 0xFFFFFF;
    case TCopyMode::cmBlackness:
        return clBlack;
    case TCopyMode::cmWhiteness:
        return clWhite;
    }
    return src;
}

// Source index for destination offset `d` of `count` when `srcCount` pixels are stretched
// over `count` (nearest neighbour, pixel centres).
int SourceIndex(long long d, long long count, long long srcCount, bool flip) {
    // Two pixels stretched over four give 0, 0, 1, 1 (for d = 2, 5 * 2 / 8 = 1), and four shrunk
    // to two give 1 and 3. Both counts must be above zero, which the early returns in
    // TBitmap::Draw ensure. The arithmetic is 64-bit because the product can exceed an int.
    long long s = ((2 * d + 1) * srcCount) / (2 * count);
    s = std::clamp<long long>(s, 0, srcCount - 1);
    return static_cast<int>(flip ? srcCount - 1 - s : s);
}

} // namespace

// Corners may come in either order; the left and top edges are inside and the right and bottom
// edges outside. A rectangle from (5, 5) to (-3, 2) on a 10 x 10 bitmap fills x 0 to 4 and y 2 to
// 4.
void TCanvas::FillRect(const TRect& r) {
    TBitmap& bmp = *FTarget;
    if (FBrush.Style == TBrushStyle::bsClear) {
        return;
    }
    const int x0 = std::max(0, std::min(r.Left, r.Right));
    const int x1 = std::min(bmp.Width(), std::max(r.Left, r.Right));
    const int y0 = std::max(0, std::min(r.Top, r.Bottom));
    const int y1 = std::min(bmp.Height(), std::max(r.Top, r.Bottom));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const TColor color = ColorToRGB(FBrush.Color);
    // Solid fills of 24-bit rows write the blue, green, red bytes directly. Other formats and
    // hatches take the slower path below, through row colours.
    if (FBrush.Style == TBrushStyle::bsSolid && bmp.PixelFormat() == TPixelFormat::pf24bit) {
        const auto b = GetBValue(color), g = GetGValue(color), rr = GetRValue(color);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* p = bmp.ScanLine(y) + static_cast<std::size_t>(x0) * 3;
            for (int x = x0; x < x1; ++x, p += 3) {
                p[0] = b;
                p[1] = g;
                p[2] = rr;
            }
        }
        return;
    }
    std::vector<TColor> row(static_cast<std::size_t>(bmp.Width()));
    for (int y = y0; y < y1; ++y) {
        // Rows are read and written whole, so the pixels left of x0, right of x1 and in the gaps
        // of a hatch must be loaded first to go back unchanged.
        bmp.GetRowColors(y, row.data());
        for (int x = x0; x < x1; ++x) {
            if (HatchCovers(FBrush.Style, x, y)) {
                row[static_cast<std::size_t>(x)] = color;
            }
        }
        bmp.SetRowColors(y, row.data());
    }
}

void TCanvas::Draw(int x, int y, const TGraphic& g) {
    if (g.Empty()) {
        return;
    }
    g.Draw(*this, Rect(x, y, x + g.Width(), y + g.Height()));
}

// The rectangle is passed on as given, so a reversed one reaches the graphic's own Draw;
// TBitmap::Draw mirrors the image for it.
void TCanvas::StretchDraw(const TRect& r, const TGraphic& g) {
    if (g.Empty()) {
        return;
    }
    g.Draw(*this, r);
}

void TBitmap::Draw(TCanvas& canvas, const TRect& dest) const {
    TBitmap& target = canvas.Target();
    // Drawing a bitmap onto itself would read rows that were already overwritten. The copy has
    // another address than the target, so the recursion goes one level deep.
    if (&target == this) {
        TBitmap copy;
        copy.Assign(*this);
        copy.Draw(canvas, dest);
        return;
    }
    // Widened before subtracting, since the difference of two ints may not fit an int.
    const long long dw = static_cast<long long>(dest.Right) - dest.Left;
    const long long dh = static_cast<long long>(dest.Bottom) - dest.Top;
    if (Empty() || dw == 0 || dh == 0) {
        return;
    }
    const bool flipX = dw < 0, flipY = dh < 0;
    const long long left = std::min(dest.Left, dest.Right), top = std::min(dest.Top, dest.Bottom);
    const long long cw = flipX ? -dw : dw, ch = flipY ? -dh : dh;
    // Only the loop range is clipped; left, cw and ch keep describing the full rectangle, so
    // clipping does not change the scale. With dest from -2 to 6 on a target 5 wide, x runs 0 to 4
    // and asks SourceIndex for offsets 2 to 6 of 8.
    const int x0 = static_cast<int>(std::max<long long>(0, left));
    const int x1 = static_cast<int>(std::min<long long>(target.Width(), left + cw));
    const int y0 = static_cast<int>(std::max<long long>(0, top));
    const int y1 = static_cast<int>(std::min<long long>(target.Height(), top + ch));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    const TCopyMode mode = canvas.CopyMode();
    const bool transparent = Transparent();
    const TColor key = transparent ? TransparentColor() : clNone;

    // Natural size, 24-bit on both sides, plain copy: rows are copied as they are.
    if (!transparent && mode == TCopyMode::cmSrcCopy && !flipX && !flipY && cw == FWidth &&
        ch == FHeight && FFormat == TPixelFormat::pf24bit &&
        target.PixelFormat() == TPixelFormat::pf24bit) {
        for (int y = y0; y < y1; ++y) {
            // x0 - left skips the source pixels that fall off the left edge, and y - top does the
            // same for rows above the target.
            const std::uint8_t* src =
                ScanLine(static_cast<int>(y - top)) + static_cast<std::size_t>(x0 - left) * 3;
            std::memcpy(target.ScanLine(y) + static_cast<std::size_t>(x0) * 3, src,
                        static_cast<std::size_t>(x1 - x0) * 3);
        }
        return;
    }

    // The column mapping is the same for every row, so it is worked out once.
    std::vector<int> srcX(static_cast<std::size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) {
        srcX[static_cast<std::size_t>(x - x0)] = SourceIndex(x - left, cw, FWidth, flipX);
    }
    std::vector<TColor> srcRow(static_cast<std::size_t>(FWidth));
    std::vector<TColor> dstRow(static_cast<std::size_t>(target.Width()));
    // SourceIndex returns no negative number, so -1 forces the first load. When enlarging,
    // neighbouring target rows often share a source row, which is then read once.
    int loadedRow = -1;
    for (int y = y0; y < y1; ++y) {
        const int sy = SourceIndex(y - top, ch, FHeight, flipY);
        if (sy != loadedRow) {
            GetRowColors(sy, srcRow.data());
            loadedRow = sy;
        }
        target.GetRowColors(y, dstRow.data());
        for (int x = x0; x < x1; ++x) {
            const TColor s =
                srcRow[static_cast<std::size_t>(srcX[static_cast<std::size_t>(x - x0)])];
            // Key-coloured pixels leave the target alone whatever the copy mode is.
            if (transparent && s == key) {
                continue;
            }
            TColor& d = dstRow[static_cast<std::size_t>(x)];
            d = Combine(mode, s, d);
        }
        target.SetRowColors(y, dstRow.data());
    }
}

// ---- raster operations -------------------------------------------------------------------------

namespace rop {

// Bits 16 to 23 of the code are a truth table indexed by pattern * 4 + source * 2 + dest. SRCCOPY
// has the table 0xCC, whose set entries 2, 3, 6 and 7 are those with the source bit on, so the
// result equals the source.
TColor Apply(std::uint32_t code, TColor pattern, TColor source, TColor dest) {
    const std::uint32_t table = (code >> 16) & 0xFF;
    const std::uint32_t p = pattern & 0xFFFFFF, s = source & 0xFFFFFF, d = dest & 0xFFFFFF;
    std::uint32_t result = 0;
    for (std::uint32_t i = 0; i < 8; ++i) {
        if ((table >> i) & 1U) {
            // Each set entry contributes the bit positions where the three inputs match that
            // entry, so all 24 bits are handled at once.
            result |= ((i & 4U) ? p : ~p) & ((i & 2U) ? s : ~s) & ((i & 1U) ? d : ~d);
        }
    }
    return result & 0xFFFFFF;
}

bool UsesSource(std::uint32_t code) {
    // Mask 0x33 picks the entries with S = 0, and the shift by 2 lines each up with its S = 1
    // partner. PATCOPY (0xF0) gives 0x3C ^ 0xF0 = 0xCC, masked to 0, so the source is not needed.
    const std::uint32_t table = (code >> 16) & 0xFF;
    // The result does not depend on S when swapping S leaves every entry as it is.
    return (((table >> 2) ^ table) & 0x33U) != 0;
}

} // namespace rop

void TCanvas::BitBlt(const TRect& dest, const TGraphic* source, std::uint32_t code) {
    TBitmap& target = *FTarget;
    const long long dw = static_cast<long long>(dest.Right) - dest.Left;
    const long long dh = static_cast<long long>(dest.Bottom) - dest.Top;
    if (dw == 0 || dh == 0) {
        return;
    }
    const long long left = std::min(dest.Left, dest.Right), top = std::min(dest.Top, dest.Bottom);
    const int x0 = static_cast<int>(std::max<long long>(0, left));
    const int x1 =
        static_cast<int>(std::min<long long>(target.Width(), left + (dw < 0 ? -dw : dw)));
    const int y0 = static_cast<int>(std::max<long long>(0, top));
    const int y1 =
        static_cast<int>(std::min<long long>(target.Height(), top + (dh < 0 ? -dh : dh)));
    if (x0 >= x1 || y0 >= y1) {
        return;
    }
    // The source as it lands on the visible part: drawn into a bitmap of that part's size.
    std::unique_ptr<TBitmap> src;
    // An operation that ignores the source skips this drawing; black then stands in for it without
    // affecting the result. Rendering into a separate bitmap also lets the source be the target
    // itself.
    if (source && !source->Empty() && rop::UsesSource(code)) {
        src = std::make_unique<TBitmap>(x1 - x0, y1 - y0);
        // Keeps the orientation of dest, so mirroring still works: Left 30 and Right 10 give x0 =
        // 10 and a shifted span from 20 to 0.
        TRect shifted = dest;
        shifted.Left -= x0;
        shifted.Right -= x0;
        shifted.Top -= y0;
        shifted.Bottom -= y0;
        src->Canvas().StretchDraw(shifted, *source);
    }
    const TColor brushColor = ColorToRGB(FBrush.Color);
    const TBitmap* pattern =
        FBrush.Bitmap && !FBrush.Bitmap->Empty() ? FBrush.Bitmap.get() : nullptr;
    std::vector<TColor> row(static_cast<std::size_t>(target.Width()));
    std::vector<TColor> srcRow(src ? static_cast<std::size_t>(src->Width()) : 0);
    for (int y = y0; y < y1; ++y) {
        target.GetRowColors(y, row.data());
        if (src) {
            src->GetRowColors(y - y0, srcRow.data());
        }
        for (int x = x0; x < x1; ++x) {
            TColor p = brushColor;
            if (pattern) {
                // Tiles start at the target's origin, not at dest: with a pattern 8 wide, x = 19
                // uses column 3.
                p = pattern->Pixel(x % pattern->Width(), y % pattern->Height());
            } else if (!HatchCovers(FBrush.Style, x, y)) {
                // Gaps of a hatch count as white pattern here, whereas FillRect leaves those
                // pixels untouched.
                p = clWhite;
            }
            const TColor s = src ? srcRow[static_cast<std::size_t>(x - x0)] : clBlack;
            TColor& d = row[static_cast<std::size_t>(x)];
            d = rop::Apply(code, p, s, d);
        }
        target.SetRowColors(y, row.data());
    }
}

} // namespace pressglint
