// TzkMetafileProcessor: state records (mapping, extents and origins, transforms, modes,
// colours, text alignment), saved states and metafiles played inside the metafile.
#include "engine/zkMetafileProcessor.h"

#include "engine/zkMetafileProcessor_internal.h"

#include <cmath>

namespace pressglint {

namespace {

bool Finite(const U_XFORM& x) {
    return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) &&
           std::isfinite(x.eM22) && std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

TXForm ToXForm(const U_XFORM& x) {
    return TXForm{static_cast<double>(x.eM11), static_cast<double>(x.eM12),
                  static_cast<double>(x.eM21), static_cast<double>(x.eM22),
                  static_cast<double>(x.eDx),  static_cast<double>(x.eDy)};
}

// extent * num div denom, or nothing when the denominator is zero or the result would be
// zero or leave 32 bits (the platform refuses such a scaling and keeps the extent).
std::optional<std::int32_t> Scale(std::int32_t extent, std::int32_t num, std::int32_t denom) {
    if (denom == 0) {
        return std::nullopt;
    }
    const long long v = static_cast<long long>(extent) * num / denom;
    if (v == 0 || v > INT32_MAX || v < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

} // namespace

bool TzkMetafileProcessor::ProcessStateRecord(const emf::TRecordView& rec) {
    const std::uint32_t type = rec.Type();
    switch (type) {
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETVIEWPORTEXTEX: {
        const auto cx = rec.I32(8), cy = rec.I32(12);
        // A zero extent is refused as the platform refuses it: it would divide the mapping.
        if (!cx || !cy || *cx == 0 || *cy == 0) {
            return true;
        }
        if (type == U_EMR_SETWINDOWEXTEX) {
            FWindowExtent = TzkSize{*cx, *cy};
            FIsWindowsExt = true;
        } else {
            FViewPortExtent = TzkSize{*cx, *cy};
        }
        RecomputeMultipliers();
        return true;
    }
    case U_EMR_SETWINDOWORGEX:
    case U_EMR_SETVIEWPORTORGEX: {
        const auto x = rec.I32(8), y = rec.I32(12);
        if (x && y) {
            (type == U_EMR_SETWINDOWORGEX ? FWindowOrigin : FViewPortOrigin) = TPoint{*x, *y};
        }
        return true;
    }
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
        const auto r = rec.Fixed<U_EMRSCALEWINDOWEXTEX>();
        if (!r) {
            return true;
        }
        TzkSize& ext = type == U_EMR_SCALEWINDOWEXTEX ? FWindowExtent : FViewPortExtent;
        const auto cx = Scale(ext.cx, r->xNum, r->xDenom);
        const auto cy = Scale(ext.cy, r->yNum, r->yDenom);
        if (cx && cy) {
            ext = TzkSize{*cx, *cy};
            RecomputeMultipliers();
        }
        return true;
    }
    case U_EMR_SETMAPMODE:
        if (auto mode = rec.U32(8)) {
            FMapMode = *mode;
            if (FMapMode == U_MM_TEXT) {
                FWindowOrigin = FViewPortOrigin = TPoint{};
                FWindowExtent = FViewPortExtent = TzkSize{};
                FMapMXmul = FMapMYmul = 1.0;
            } else {
                RecomputeMultipliers();
            }
        }
        return true;
    case U_EMR_SETBKMODE:
        if (auto mode = rec.U32(8)) {
            FBKMode = static_cast<std::uint8_t>(*mode);
        }
        return true;
    case U_EMR_SETPOLYFILLMODE:
        if (auto mode = rec.U32(8)) {
            FPolyFillMode = *mode;
        }
        return true;
    case U_EMR_SETROP2:
        if (auto mode = rec.U32(8)) {
            FROP2 = *mode;
        }
        return true;
    case U_EMR_SETSTRETCHBLTMODE:
        if (auto mode = rec.U32(8)) {
            FStretchMode = *mode;
        }
        return true;
    case U_EMR_SETICMMODE:
        if (auto mode = rec.U32(8)) {
            FICMMode = *mode;
        }
        return true;
    case U_EMR_SETMITERLIMIT:
        if (auto limit = rec.U32(8)) {
            FMiterLimit = static_cast<float>(*limit);
        }
        return true;
    case U_EMR_SETTEXTCOLOR:
        if (auto c = rec.U32(8)) {
            FTextColor = FilterColor(*c);
        }
        return true;
    case U_EMR_SETBKCOLOR:
        if (auto c = rec.U32(8)) {
            FBKColor = FilterColor(*c);
        }
        return true;
    case U_EMR_MOVETOEX: {
        const auto x = rec.I32(8), y = rec.I32(12);
        if (x && y) {
            FCurrentPathPoint = TPoint{*x, *y};
            FUpdatePathX = 0;
        }
        return true;
    }
    case U_EMR_SETWORLDTRANSFORM:
        if (auto x = rec.At<U_XFORM>(8); x && Finite(*x)) {
            FXForm = ToXForm(*x);
        }
        return true;
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const auto x = rec.At<U_XFORM>(8);
        const auto mode = rec.U32(32);
        if (!x || !mode || !Finite(*x)) {
            return true;
        }
        switch (*mode) {
        case U_MWT_IDENTITY:
            FXForm = TXForm{};
            break;
        case U_MWT_LEFTMULTIPLY:
            FXForm = CombineTransform(ToXForm(*x), FXForm);
            break;
        case U_MWT_RIGHTMULTIPLY:
            FXForm = CombineTransform(FXForm, ToXForm(*x));
            break;
        default:
            FXForm = ToXForm(*x);
            break;
        }
        return true;
    }
    case U_EMR_SETTEXTALIGN:
        if (auto mode = rec.U32(8)) {
            SetTextAlign(*mode);
        }
        return true;
    case U_EMR_SAVEDC:
        SaveDC();
        return true;
    case U_EMR_RESTOREDC:
        if (auto n = rec.I32(8)) {
            RestoreDC(*n);
        }
        return true;
    case U_EMR_COMMENT:
        Comment(rec);
        return true;
    case U_EMR_HEADER:
        return true;
    default:
        return false;
    }
}

void TzkMetafileProcessor::SetTextAlign(std::uint32_t m) {
    TzkEMFAlignments a{TzkEMFAlignment::TA_NOUPDATECP, TzkEMFAlignment::TA_LEFT,
                       TzkEMFAlignment::TA_TOP};
    if ((m & 24) == 24) {
        a.Exclude(TzkEMFAlignment::TA_TOP).Include(TzkEMFAlignment::TA_BASELINE);
    } else if ((m & 8) != 0) {
        a.Exclude(TzkEMFAlignment::TA_TOP).Include(TzkEMFAlignment::TA_BOTTOM);
    }
    if ((m & 6) == 6) {
        a.Exclude(TzkEMFAlignment::TA_LEFT).Include(TzkEMFAlignment::TA_CENTER);
    } else if ((m & 2) != 0) {
        a.Exclude(TzkEMFAlignment::TA_LEFT).Include(TzkEMFAlignment::TA_RIGHT);
    }
    if ((m & 1) != 0) {
        a.Exclude(TzkEMFAlignment::TA_NOUPDATECP).Include(TzkEMFAlignment::TA_UPDATECP);
    }
    if ((m & 256) != 0) {
        a.Include(TzkEMFAlignment::TA_RTLREADING);
    }
    FTextAlignment = a;
}

TzkMetaState TzkMetafileProcessor::CaptureState() const {
    TzkMetaState s;
    s.Font = FCurrentFont;
    s.Brush = FCurrentBrush;
    s.Pen = FCurrentPen;
    s.PenJoinStyle = FCurrentPenJoin;
    s.PenCapStyle = FCurrentPenCap;
    s.CurrentTextColor = FTextColor;
    s.BKMode = FBKMode;
    s.MapMode = FMapMode;
    s.XForm = FXForm;
    s.WinExtent = FWindowExtent;
    s.ViewExtent = FViewPortExtent;
    s.WinOrg = FWindowOrigin;
    s.ViewOrg = FViewPortOrigin;
    s.TextAlign = FTextAlignment;
    s.IsWindowsExt = FIsWindowsExt;
    return s;
}

void TzkMetafileProcessor::ApplyState(const TzkMetaState& s) {
    FCurrentFont = s.Font;
    FSymbolCharsetFontIdx = s.Font.SymbolOnly ? -1 : 1;
    FCurrentBrush = s.Brush;
    FCurrentPen = s.Pen;
    FCurrentPenJoin = s.PenJoinStyle;
    FCurrentPenCap = s.PenCapStyle;
    FTextColor = s.CurrentTextColor;
    FBKMode = s.BKMode;
    FMapMode = s.MapMode;
    FXForm = s.XForm;
    FWindowExtent = s.WinExtent;
    FViewPortExtent = s.ViewExtent;
    FWindowOrigin = s.WinOrg;
    FViewPortOrigin = s.ViewOrg;
    FTextAlignment = s.TextAlign;
    FIsWindowsExt = s.IsWindowsExt;
    FMapMXmul = FMapMYmul = 1.0;
    RecomputeMultipliers();
}

void TzkMetafileProcessor::SaveDC() {
    FMetaState.push_back(CaptureState());
}

void TzkMetafileProcessor::RestoreDC(std::int32_t n) {
    // As the platform restores: a negative n counts back from the latest saved state, a
    // positive one names the n-th; the state restored and every state saved after it are
    // discarded. A state that was never saved restores nothing.
    const long long count = static_cast<long long>(FMetaState.size());
    const long long index = n < 0 ? count + n : static_cast<long long>(n) - 1;
    if (n != 0 && index >= 0 && index < count) {
        const TzkMetaState s = FMetaState[static_cast<std::size_t>(index)];
        FMetaState.resize(static_cast<std::size_t>(index));
        ApplyState(s);
    }
    AddRestoreClip();
}

// ---- metafiles played inside this one
// -------------------------------------------------------------

void TzkMetafileProcessor::Comment(const emf::TRecordView& rec) {
    const auto size = rec.U32(8);
    const auto tag = rec.U32(12);
    const auto op = rec.U32(16);
    if (!size || !tag || !op || *tag != CEmbeddedMetafileComment || *size < 8 ||
        !rec.Holds(12, *size, 1)) {
        return; // any other comment carries nothing for the translation
    }
    if (*op == 2) {
        EndNested();
        return;
    }
    std::vector<std::int32_t> v;
    if (*op != 1 || *size < 40 || !rec.Array<std::int32_t>(20, 8, v)) {
        return;
    }
    BeginNested(TRect{v[0], v[1], v[2], v[3]}, TRect{v[4], v[5], v[6], v[7]});
}

void TzkMetafileProcessor::BeginNested(const TRect& dest, const TRect& frame) {
    constexpr std::size_t CMaxDepth = 64;
    if (FNested.size() >= CMaxDepth) {
        return;
    }
    // Where the destination lies now, and the played metafile's frame as its own records
    // will be mapped (device pixels at the engine's input resolution).
    const TzkRect d = ApplyMMToRect(dest);
    const double fl = frame.Left * SX(), ft = frame.Top * SY();
    const double fw = (static_cast<double>(frame.Right) - frame.Left) * SX();
    const double fh = (static_cast<double>(frame.Bottom) - frame.Top) * SY();
    auto nested = std::make_unique<TNested>();
    nested->State = CaptureState();
    nested->Objects = std::move(FGDIOBJList);
    nested->Saved = std::move(FMetaState);
    nested->ROP2 = FROP2;
    nested->StretchMode = FStretchMode;
    nested->PolyFillMode = FPolyFillMode;
    nested->BKColor = FBKColor;
    nested->CurrentPathPoint = FCurrentPathPoint;
    nested->Palette = FCurrentPalette;
    nested->SymbolCharsetFontIdx = FSymbolCharsetFontIdx;
    nested->Outer = FOuter;
    FNested.push_back(std::move(nested));

    ResetState();
    const double kx = fw != 0 ? (d.Right - d.Left) / fw : 1.0;
    const double ky = fh != 0 ? (d.Bottom - d.Top) / fh : 1.0;
    FOuter = TXForm{kx, 0, 0, ky, d.Left - fl * kx, d.Top - ft * ky};
    if (!std::isfinite(FOuter.eM11) || !std::isfinite(FOuter.eM22) || !std::isfinite(FOuter.eDx) ||
        !std::isfinite(FOuter.eDy)) {
        FOuter = FNested.back()->Outer;
    }
}

void TzkMetafileProcessor::EndNested() {
    if (FNested.empty()) {
        return;
    }
    std::unique_ptr<TNested> n = std::move(FNested.back());
    FNested.pop_back();
    ApplyState(n->State);
    FGDIOBJList = std::move(n->Objects);
    FMetaState = std::move(n->Saved);
    FROP2 = n->ROP2;
    FStretchMode = n->StretchMode;
    FPolyFillMode = n->PolyFillMode;
    FBKColor = n->BKColor;
    FCurrentPathPoint = n->CurrentPathPoint;
    FCurrentPalette = n->Palette;
    FSymbolCharsetFontIdx = n->SymbolCharsetFontIdx;
    FOuter = n->Outer;
}

} // namespace pressglint
