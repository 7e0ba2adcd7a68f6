// TzkMetafileProcessor: the metafile's object table (pens, brushes, fonts, palettes), object
// selection and the stock objects.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkFontSubstitute.h"
#include "engine/zkMetafileProcessor_internal.h"

#include <algorithm>
#include <cmath>

namespace pressglint {

namespace {

// Objects a metafile may create: one more than the largest index EnumEnhMetaFile's header
// announces is never needed, and the table never grows beyond this.
constexpr std::uint32_t CMaxObjects = 0xFFFF;

bool IsSymbolFace(const std::u16string& face) {
    static const std::u16string symbolFaces[] = {u"Symbol",      u"Wingdings", u"Wingdings 2",
                                                 u"Wingdings 3", u"Webdings",  u"Marlett"};
    return std::find(std::begin(symbolFaces), std::end(symbolFaces), face) != std::end(symbolFaces);
}

TPenStyle PenStyleOf(std::uint32_t style) {
    const std::uint32_t s = style & 0x0F;
    return s <= 6 ? static_cast<TPenStyle>(s) : TPenStyle::psSolid;
}

// The style entries of an extended pen come after its fixed part.
constexpr std::uint64_t CPenStyleEntriesAt = 52;

/// The fixed style nearest to a PS_USERSTYLE pattern of dash and gap lengths: one dash a
/// period is a dashed line (dotted when the dash is no longer than twice the pen's width), two
/// dash-dot, three dash-dot-dot; no pattern is solid.
TPenStyle UserPenStyle(const std::vector<std::uint32_t>& entries, std::uint32_t width) {
    if (entries.size() < 2) {
        return TPenStyle::psSolid;
    }
    switch (entries.size() / 2) {
    case 1:
        return entries[0] <= 2 * std::uint64_t{std::max<std::uint32_t>(width, 1)}
                   ? TPenStyle::psDot
                   : TPenStyle::psDash;
    case 2:
        return TPenStyle::psDashDot;
    default:
        return TPenStyle::psDashDotDot;
    }
}

TBrushStyle HatchStyle(std::int32_t hatch) {
    switch (hatch) {
    case 0:
        return TBrushStyle::bsHorizontal;
    case 1:
        return TBrushStyle::bsVertical;
    case 2:
        return TBrushStyle::bsFDiagonal;
    case 3:
        return TBrushStyle::bsBDiagonal;
    case 4:
        return TBrushStyle::bsCross;
    case 5:
        return TBrushStyle::bsDiagCross;
    default:
        return TBrushStyle::bsSolid;
    }
}

} // namespace

void TzkMetafileProcessor::StoreObject(std::uint32_t index, TzkGDIOBJ object) {
    // Index 0 is reserved for the metafile itself; a stock index is no table entry.
    if (index == 0 || index >= CMaxObjects) {
        return;
    }
    if (FGDIOBJList.size() < index) {
        FGDIOBJList.resize(index);
    }
    FGDIOBJList[index - 1] = std::move(object);
}

const TzkGDIOBJ* TzkMetafileProcessor::ObjectAt(std::uint32_t index) const {
    if (index == 0 || index > FGDIOBJList.size()) {
        return nullptr;
    }
    const TzkGDIOBJ& obj = FGDIOBJList[index - 1];
    return obj.GDIOBJType == TzkGDIOBJType::goNone ? nullptr : &obj;
}

void TzkMetafileProcessor::CreatePen(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRCREATEPEN>();
    if (!r) {
        return;
    }
    TzkGDIOBJ obj;
    obj.GDIOBJType = TzkGDIOBJType::goPen;
    obj.Pen.Style = PenStyleOf(r->lopn.lopnStyle);
    SetPenWidth(obj.Pen, r->lopn.lopnWidth.x);
    obj.Pen.Color = FilterColor(emf::ColorValue(r->lopn.lopnColor));
    StoreObject(r->ihPen, std::move(obj));
}

void TzkMetafileProcessor::ExtCreatePen(const emf::TRecordView& rec) {
    // A pen without style entries ends before the first one.
    const auto r = rec.FixedAtLeast<U_EMREXTCREATEPEN>(CPenStyleEntriesAt);
    if (!r) {
        return;
    }
    const U_EXTLOGPEN& elp = r->elp;
    TzkGDIOBJ obj;
    obj.GDIOBJType = TzkGDIOBJType::goPen;
    obj.Pen.Style =
        elp.elpBrushStyle == U_BS_NULL ? TPenStyle::psClear : PenStyleOf(elp.elpPenStyle);
    if (obj.Pen.Style != TPenStyle::psClear &&
        (elp.elpPenStyle & U_PS_STYLE_MASK) == U_PS_USERSTYLE) {
        // The pattern's dashes and gaps in logical units, converted as the width; the nearest
        // fixed style for outputs that draw only those (a pattern that leaves the record draws
        // solid).
        std::vector<std::uint32_t> entries;
        obj.Pen.Style = rec.Array<std::uint32_t>(CPenStyleEntriesAt, elp.elpNumEntries, entries)
                            ? UserPenStyle(entries, elp.elpWidth)
                            : TPenStyle::psSolid;
        if (obj.Pen.Style != TPenStyle::psSolid) {
            for (std::uint32_t e : entries) {
                obj.Pen.Dashes.push_back(MapPenLength(e));
            }
            if (obj.Pen.Dashes.size() % 2 != 0) {
                // An odd count repeats with dashes and gaps swapped, as a dash array does.
                const auto once = obj.Pen.Dashes;
                obj.Pen.Dashes.insert(obj.Pen.Dashes.end(), once.begin(), once.end());
            }
        }
    }
    SetPenWidth(obj.Pen, elp.elpWidth);
    obj.Pen.Color = FilterColor(emf::ColorValue(elp.elpColor));
    if ((elp.elpPenStyle & U_PS_TYPE_MASK) == U_PS_GEOMETRIC) {
        switch (elp.elpPenStyle & U_PS_JOIN_MASK) {
        case U_PS_JOIN_BEVEL:
            obj.PenJoinStyle = TzkPenJoinStyle::pjsBevel;
            break;
        case U_PS_JOIN_MITER:
            obj.PenJoinStyle = TzkPenJoinStyle::pjsMiter;
            break;
        default:
            obj.PenJoinStyle = TzkPenJoinStyle::pjsRound;
            break;
        }
        switch (elp.elpPenStyle & U_PS_ENDCAP_MASK) {
        case U_PS_ENDCAP_SQUARE:
            obj.PenCapStyle = TzkPenCapStyle::pcsSquare;
            break;
        case U_PS_ENDCAP_FLAT:
            obj.PenCapStyle = TzkPenCapStyle::pcsFlat;
            break;
        default:
            obj.PenCapStyle = TzkPenCapStyle::pcsRound;
            break;
        }
    }
    StoreObject(r->ihPen, std::move(obj));
}

void TzkMetafileProcessor::CreateBrushIndirect(const emf::TRecordView& rec) {
    const auto r = rec.Fixed<U_EMRCREATEBRUSHINDIRECT>();
    if (!r) {
        return;
    }
    TzkGDIOBJ obj;
    obj.GDIOBJType = TzkGDIOBJType::goBrush;
    obj.Brush.Color = FilterColor(emf::ColorValue(r->lb.lbColor));
    switch (r->lb.lbStyle) {
    case U_BS_NULL:
        obj.Brush.Style = TBrushStyle::bsClear;
        break;
    case U_BS_HATCHED:
        obj.Brush.Style = HatchStyle(r->lb.lbHatch);
        break;
    default:
        obj.Brush.Style = TBrushStyle::bsSolid;
        break;
    }
    StoreObject(r->ihBrush, std::move(obj));
}

void TzkMetafileProcessor::CreatePatternBrush(const emf::TRecordView& rec, bool mono) {
    // Both records share one layout: index, usage, then the bitmap's offsets and sizes.
    const auto r = rec.Fixed<U_EMRCREATEDIBPATTERNBRUSHPT>();
    if (!r) {
        return;
    }
    TzkGDIOBJ obj;
    obj.GDIOBJType = TzkGDIOBJType::goBrush;
    obj.Brush.Style = TBrushStyle::bsSolid;
    obj.Brush.Color = mono ? FTextColor : clBlack;
    if (auto bmp = LoadRecordBitmap(rec, r->offBmi, r->cbBmi, r->offBits, r->cbBits)) {
        if (!bmp->Empty()) {
            obj.Brush.Bitmap = std::shared_ptr<const TBitmap>(std::move(bmp));
        }
    }
    StoreObject(r->ihBrush, std::move(obj));
}

void TzkMetafileProcessor::ExtCreateFontIndirectW(const emf::TRecordView& rec) {
    const auto ih = rec.U32(8);
    const auto lf = rec.At<U_LOGFONT>(12);
    if (!ih || !lf) {
        return;
    }
    TzkFont font;
    TFont& f = font.Font;
    std::u16string face;
    for (std::uint16_t c : lf->lfFaceName) {
        if (c == 0) {
            break;
        }
        face.push_back(static_cast<char16_t>(c));
    }
    f.Charset = lf->lfCharSet;
    switch (lf->lfPitchAndFamily & 3) {
    case U_FIXED_PITCH:
        f.Pitch = 2;
        break;
    case U_VARIABLE_PITCH:
        f.Pitch = 1;
        break;
    default:
        f.Pitch = 0;
        break;
    }
    TFontStyles style = 0;
    if (!face.empty()) {
        // A face that is not installed is drawn in one of its kind.
        const TzkFontSubstitute substitute =
            SubstituteFont(TzkFontRequest{face, lf->lfPitchAndFamily & 0xF0, f.Pitch});
        f.Name = substitute.Name;
        style = substitute.AddedStyle;
    }
    if (lf->lfItalic) {
        style |= static_cast<TFontStyles>(TFontStyle::fsItalic);
    }
    if (lf->lfWeight == 700) {
        style |= static_cast<TFontStyles>(TFontStyle::fsBold);
    }
    if (lf->lfUnderline) {
        style |= static_cast<TFontStyles>(TFontStyle::fsUnderline);
    }
    if (lf->lfStrikeOut) {
        style |= static_cast<TFontStyles>(TFontStyle::fsStrikeOut);
    }
    f.Style = style;
    font.RotateFont = lf->lfEscapement;
    font.SymbolOnly = lf->lfCharSet == U_SYMBOL_CHARSET || IsSymbolFace(face);

    // The size in points. Heights are taken by magnitude (a positive height names the cell,
    // a negative one the em; both are taken as the em here).
    const double height = std::fabs(static_cast<double>(lf->lfHeight));
    double size = 0;
    if (IsAnisotropic()) {
        const double viewport = std::round(FViewPortExtent.cx / SX());
        const double ratio = viewport != 0 ? FWindowExtent.cx / viewport : 0.0;
        const double h =
            ratio != 0 && std::isfinite(ratio) ? std::round(height / ratio * SY()) : height;
        size = h * 72.0 / CPixelsPerInch;
    } else if (FMapMode == 0) {
        size = height * std::fabs(FXForm.eM22) * 72.0 / CPixelsPerInch;
    } else {
        size = std::round(height * std::fabs(FXForm.eM22)) * 72.0 / CPixelsPerInch;
    }
    size *= OuterScale();
    if (size > 100 && FIsWindowsExt) {
        size /= 100;
    }
    f.Size = std::clamp(static_cast<int>(std::lround(std::min(size, 1e6))), 1, 10000);
    TzkGDIOBJ obj;
    obj.GDIOBJType = TzkGDIOBJType::goFont;
    obj.Font = std::move(font);
    StoreObject(*ih, std::move(obj));
}

void TzkMetafileProcessor::CreatePalette(const emf::TRecordView& rec) {
    const auto ih = rec.U32(8);
    const auto count = rec.At<std::uint16_t>(14);
    if (!ih || !count) {
        return;
    }
    std::vector<U_LOGPLTNTRY> entries;
    if (!rec.Array<U_LOGPLTNTRY>(16, *count, entries)) {
        return;
    }
    TzkGDIOBJ obj;
    obj.GDIOBJType = TzkGDIOBJType::goPalette;
    for (const auto& e : entries) {
        obj.Palette.Entries.push_back(RGB(e.peRed, e.peGreen, e.peBlue));
    }
    StoreObject(*ih, std::move(obj));
}

void TzkMetafileProcessor::SelectObject(const emf::TRecordView& rec) {
    const auto index = rec.U32(8);
    if (!index) {
        return;
    }
    if ((*index & U_STOCK_OBJECT) != 0) {
        SelectStockObject(*index & ~U_STOCK_OBJECT);
        return;
    }
    const TzkGDIOBJ* obj = ObjectAt(*index);
    if (!obj) {
        return; // index 0, beyond the table or deleted: nothing is selected
    }
    switch (obj->GDIOBJType) {
    case TzkGDIOBJType::goPen:
        FCurrentPen = obj->Pen;
        FCurrentPenJoin = obj->PenJoinStyle;
        FCurrentPenCap = obj->PenCapStyle;
        break;
    case TzkGDIOBJType::goBrush:
        FCurrentBrush = obj->Brush;
        break;
    case TzkGDIOBJType::goFont:
        FCurrentFont = obj->Font;
        FSymbolCharsetFontIdx = obj->Font.SymbolOnly ? -1 : 1;
        break;
    default:
        break;
    }
}

void TzkMetafileProcessor::SelectStockObject(std::uint32_t stock) {
    auto brush = [this](TColor c, TBrushStyle s) {
        FCurrentBrush = TBrush{};
        FCurrentBrush.Color = c;
        FCurrentBrush.Style = s;
    };
    auto pen = [this](TColor c, TPenStyle s) {
        FCurrentPen = TPen{};
        FCurrentPen.Color = c;
        FCurrentPen.Style = s;
        FCurrentPenJoin = TzkPenJoinStyle::pjsNone;
        FCurrentPenCap = TzkPenCapStyle::pcsNone;
    };
    switch (stock) {
    case 0:
    case 18:
        brush(clWhite, TBrushStyle::bsSolid);
        break;
    case 1:
        brush(clSilver, TBrushStyle::bsSolid);
        break;
    case 2:
    case 3:
        brush(clGray, TBrushStyle::bsSolid);
        break;
    case 4:
        brush(clBlack, TBrushStyle::bsSolid);
        break;
    case 5:
        brush(clWhite, TBrushStyle::bsClear);
        break;
    case 6:
        pen(clWhite, TPenStyle::psSolid);
        break;
    case 7:
    case 19:
        pen(clBlack, TPenStyle::psSolid);
        break;
    case 8:
        pen(clBlack, TPenStyle::psClear);
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
        FCurrentFont = TzkFont{};
        FSymbolCharsetFontIdx = 1;
        break;
    case 15:
        FCurrentPalette = TzkPalette{};
        break;
    default:
        break;
    }
}

void TzkMetafileProcessor::DeleteObject(const emf::TRecordView& rec) {
    const auto index = rec.U32(8);
    if (!index || *index == 0 || *index > FGDIOBJList.size()) {
        return;
    }
    FGDIOBJList[*index - 1] = TzkGDIOBJ{};
}

} // namespace pressglint
