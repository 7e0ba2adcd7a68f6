// TzkExPDFEngine: annotations. Adding one converts its positions at once (the measurement
// unit may change later); a page lists its annotations when it ends; Finish writes every
// listed annotation, each file attachment's embedded file just before it.
//
// Every string of an annotation is a hex string through the encryption hook of the
// annotation's object: texts as Unicode text strings (byte-order mark inside the encrypted
// bytes), the date and file names as bytes. Positions are page points, converted like the
// rectangle whatever the input resolution.

#include "pdf/zkExPDFEng.h"

#include "pdf/zkCstPDFEng_state.h"
#include "pdf/zkExPDFEng_state.h"
#include "pdf/zkPDFUtils.h"
#include "platform/os/LocalTime.h"
#include "platform/text/FontService.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace pressglint {

namespace {

// PDFEnumName gets just the enum value and one of these tables, so the position in the table is
// the only link between the two. The names have to stay in the order of the enumerators; a new
// enumerator needs its name at the same place.
constexpr std::array<const char*, 5> CBrushStyles{"S", "D", "B", "I", "U"};
constexpr std::array<const char*, 7> CTextNotes{"Comment",      "Key",       "Note",  "Help",
                                                "NewParagraph", "Paragraph", "Insert"};
constexpr std::array<const char*, 3> CAlignNames{"left", "right", "center"};
constexpr std::array<const char*, 4> CHighlightModes{"N", "I", "O", "P"};
constexpr std::array<const char*, 9> CLineStyles{"None",        "Butt",       "Square",
                                                 "Circle",      "Diamond",    "OpenArrow",
                                                 "ClosedArrow", "ROpenArrow", "RClosedArrow"};
constexpr std::array<const char*, 5> CBorderStyles{"S", "D", "B", "I", "U"};
constexpr std::array<const char*, 14> CStampNames{
    "Approved", "Experimental",        "NotApproved",  "AsIs",
    "Expired",  "NotForPublicRelease", "Confidential", "Final",
    "Sold",     "Departmental",        "ForComment",   "TopSecret",
    "Draft",    "ForPublicRelease"};
constexpr std::array<const char*, 4> CMarkupNames{"Highlight", "Underline", "Squiggly",
                                                  "StrikeOut"};
constexpr std::array<const char*, 4> CAttachmentIcons{"Graph", "Paperclip", "PushPin", "Tag"};

/// The colour for /C or /IC: "r g b", or nothing for clNone.
std::string ColorEntry(TColor color) {
    // The callers write the brackets, so clNone gives "/C []" or "/IC []". In PDF an empty colour
    // array means no colour, that is, transparent.
    return color == clNone ? std::string() : ColorToPDFColor(color);
}

/// The numbers of a dash pattern text: non-negative finite numbers only; [3] when none is
/// left or all are zero.
std::string DashArray(std::string_view pattern) {
    // Works token by token, split at blanks, line ends and commas. "3, -1 2" gives "3 2", because
    // the negative number is dropped; "0 0" and an empty pattern both give "3".
    std::string out;
    bool anyPositive = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t start = pattern.find_first_not_of(" \t\r\n,", i);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = pattern.find_first_of(" \t\r\n,", start);
        if (end == std::string_view::npos) {
            end = pattern.size();
        }
        double v = 0;
        // from_chars takes the decimal point whatever the locale is and needs no terminated copy
        // of the token. The test of ptr against last drops tokens with a tail, such as "3pt";
        // isfinite drops "inf" and "nan", which from_chars accepts.
        const char* first = pattern.data() + start;
        const char* last = pattern.data() + end;
        const auto [ptr, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && ptr == last && std::isfinite(v) && v >= 0) {
            out += (out.empty() ? "" : " ") + FloatToStrLocale(v);
            anyPositive = anyPositive || v > 0;
        }
        i = end;
    }
    // Zeros are kept beside a positive number, as in "0 2", but a pattern of zeros alone is
    // replaced as a whole, since PDF does not allow a dash array whose numbers are all zero.
    return anyPositive ? out : "3";
}

bool IsReadableFile(const std::string& path) {
    // The overload with an error code reports a missing or unreachable path as false instead of
    // throwing. Opening the file afterwards also finds one that exists but may not be read.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    return std::ifstream(path, std::ios::binary).good();
}

/// Which writer a class belongs to; akNone for a class the writer does not know.
enum class TAnnotKind : std::uint8_t {
    akNone,
    akText,
    akFreeText,
    akLink,
    akLine,
    akSquare,
    akCircle,
    akPolygon,
    akPolyline,
    akStamp,
    akMarkup,
    akCaret,
    akInk,
    akFileAttachment
};

TAnnotKind KindOf(const TzkPDFAnnot& a) {
    if (dynamic_cast<const TzkPDFTextAnnot*>(&a)) {
        return TAnnotKind::akText;
    }
    if (dynamic_cast<const TzkPDFFreeTextAnnot*>(&a)) {
        return TAnnotKind::akFreeText;
    }
    if (dynamic_cast<const TzkPDFLinkAnnot*>(&a)) {
        return TAnnotKind::akLink;
    }
    if (dynamic_cast<const TzkPDFLineAnnot*>(&a)) {
        return TAnnotKind::akLine;
    }
    if (dynamic_cast<const TzkPDFSquareAnnot*>(&a)) {
        return TAnnotKind::akSquare;
    }
    if (dynamic_cast<const TzkPDFCircleAnnot*>(&a)) {
        return TAnnotKind::akCircle;
    }
    if (dynamic_cast<const TzkPDFPolylineAnnot*>(&a)) { // before its base, the polygon
        return TAnnotKind::akPolyline;
    }
    if (dynamic_cast<const TzkPDFPolygonAnnot*>(&a)) {
        return TAnnotKind::akPolygon;
    }
    if (dynamic_cast<const TzkPDFStampAnnot*>(&a)) {
        return TAnnotKind::akStamp;
    }
    if (dynamic_cast<const TzkPDFTextMarkupAnnot*>(&a)) {
        return TAnnotKind::akMarkup;
    }
    if (dynamic_cast<const TzkPDFCaretAnnot*>(&a)) {
        return TAnnotKind::akCaret;
    }
    if (dynamic_cast<const TzkPDFInkAnnot*>(&a)) {
        return TAnnotKind::akInk;
    }
    if (dynamic_cast<const TzkPDFFileAttachmentAnnot*>(&a)) {
        return TAnnotKind::akFileAttachment;
    }
    return TAnnotKind::akNone;
}

} // namespace

std::string TzkExPDFEngine::GetAnnotBrushStyle(int width, TzkAnnotBrushStyle style) {
    return "/BS << /W " + std::to_string(width) + "/S " + PDFEnumName(style, CBrushStyles) + " >>";
}

// Turns a native position into points by way of inches: a GetNativeXPos result of 600 at an
// InputXRes of 300 is two inches, so twice CPixelsPerInch.
double TzkExPDFEngine::AnnotX(double x) const {
    return GetNativeXPos(x) * CPixelsPerInch / InputXRes();
}

// The page is a parameter because annotations are written after their page has ended, when the
// current page may be another one with a different height.
double TzkExPDFEngine::AnnotY(double y, int pageNo) const {
    return GetNativeYPos(y, pageNo) * CPixelsPerInch / InputYRes();
}

int TzkExPDFEngine::PageObjNo(int pageNo) const {
    const TzkPageInfo* page = PageInfo(pageNo);
    return page ? page->ObjNo : 0;
}

// Converts rect from input units to native ones and moves it into the content band. On false,
// neither rect nor band has been changed.
bool TzkExPDFEngine::PlaceOnPage(TzkRect& rect, TzkRect* band) {
    // Annotations and fields belong to the page, not to a band: they are placed in the
    // content band.
    const TzkBandType open = BandType();
    // BandRect answers for the band that is set, so the content band is set just for this
    // question. The caller's band is put back before the check below can return.
    SetBandType(TzkBandType::btContent);
    const TzkRect area = BandRect();
    SetBandType(open);
    TzkRect r = NativeRect(rect);
    // Input positions count from the band's left top corner. With the band at 50, 80, a native
    // rectangle 10, 20, 110, 40 becomes 60, 100, 160, 120.
    r = zkRect(r.Left + area.Left, r.Top + area.Top, r.Right + area.Left, r.Bottom + area.Top);
    // A position that is no number is outside every band.
    if (!std::isfinite(r.Left) || !std::isfinite(r.Top) || !std::isfinite(r.Right) ||
        !std::isfinite(r.Bottom) || r.Left < area.Left || r.Left > area.Right || r.Top < area.Top ||
        r.Top > area.Bottom) {
        // Only the left top corner has to lie in the band, its edges included; the right and
        // bottom may reach beyond it. The isfinite tests are needed because every comparison with
        // a NaN is false, so the range tests alone would let it pass.
        return false;
    }
    rect = r;
    if (band != nullptr) {
        *band = area;
    }
    return true;
}

bool TzkExPDFEngine::AddAnnotItem(std::unique_ptr<TzkPDFAnnot> annot) {
    if (!annot || !IsDocumentStarted() || KindOf(*annot) == TAnnotKind::akNone) {
        return false;
    }
    CheckArchivalAnnot(*annot);
    if (const auto* file = dynamic_cast<const TzkPDFFileAttachmentAnnot*>(annot.get());
        file && !IsReadableFile(file->AttachedFileName)) {
        return false;
    }
    TzkRect area;
    TzkRect r = annot->Rect;
    if (!PlaceOnPage(r, &area)) {
        return false;
    }
    annot->Rect = r;
    annot->PlacePoints(NativeXPos(1), NativeYPos(1), area.Left, area.Top);
    PlaceAction(annot->Action.get());
    annot->FPageNumber = CurrentPage();
    TzkPDFAnnotEntry entry;
    entry.ObjNo = GetNewObjNo();
    entry.Annot = std::move(annot);
    FExDoc->FAnnotList.push_back(std::move(entry));
    return true;
}

void TzkExPDFEngine::EndPage() {
    const int page = CurrentPage();
    std::string& annots = Doc().Page.FAnnots;
    for (TzkPDFAnnotEntry& entry : FExDoc->FAnnotList) {
        if (entry.Annot->PageNumber() == page && !entry.Listed) {
            annots += " " + MakeObjRef(entry.ObjNo);
            entry.Listed = true;
        }
    }
    // Then the widgets of the page's form fields: a radio-button group's items, each with a
    // number of its own.
    for (TzkPDFFormFieldEntry& entry : FExDoc->FPDFFormFields) {
        if (entry.Field->PageNumber() != page || entry.Listed) {
            continue;
        }
        entry.Listed = true;
        if (auto* group = dynamic_cast<TzkPDFFormRadioButton*>(entry.Field.get())) {
            for (auto& item : group->Items) {
                if (item) {
                    item->FObjNo = GetNewObjNo();
                    annots += " " + MakeObjRef(item->FObjNo);
                }
            }
        } else {
            annots += " " + MakeObjRef(entry.ObjNo);
        }
    }
    TzkCustomPDFEngine::EndPage();
}

void TzkExPDFEngine::WriteAnnots() {
    const std::string date = FormatPDFDate(Now());
    for (const TzkPDFAnnotEntry& entry : FExDoc->FAnnotList) {
        // An annotation no written page lists (its page was filtered out) is not written;
        // its number becomes a null object.
        if (!entry.Listed) {
            continue;
        }
        const TzkPDFAnnot& a = *entry.Annot;
        const int n = entry.ObjNo;
        const int p = a.PageNumber();
        std::string body = "/Type /Annot/Rect [" + NumToStr(AnnotX(a.Rect.Left)) + " " +
                           NumToStr(AnnotY(a.Rect.Top, p)) + " " + NumToStr(AnnotX(a.Rect.Right)) +
                           " " + NumToStr(AnnotY(a.Rect.Bottom, p)) + "]";
        body += GetAnnotEntries(a, n, date);
        if (IsArchival()) {
            body += "/F 4"; // printed, never hidden (ISO 19005-1, 6.5.3)
        }
        // The shape kinds write their own /BS from their border fields.
        if (a.Brush && dynamic_cast<const TzkPDFShapeAnnot*>(&a) == nullptr) {
            body += GetAnnotBrushStyle(a.Brush->Width(), a.Brush->Style());
        }
        if (a.Action) {
            body += GetAnnotActionDictionary(*a.Action, n, p);
        }
        WriteObj(body + "\r\n", n, true);
    }
}

int TzkExPDFEngine::WriteEmbeddedFile(const std::string& path) {
    const int objNo = GetNewObjNo();
    TMemoryStream source;
    source.LoadFromFile(path);
    TMemoryStream data;
    const bool compressed = Compression().Enabled();
    const std::int64_t length = CompressStream(source, data, compressed, Compression().Level());
    std::string dict =
        "/Type /EmbeddedFile/Length " + std::to_string(StreamLength(length)) + "\r\n";
    if (compressed) {
        dict += "/Filter /FlateDecode\r\n";
    }
    WriteObj(dict, objNo, false);
    WriteStreamData(data, objNo);
    return objNo;
}

std::string TzkExPDFEngine::GetAnnotEntries(const TzkPDFAnnot& a, int n, const std::string& date) {
    const int p = a.PageNumber();
    const std::string c = "/C [" + ColorEntry(a.BorderColor) + "]";
    const std::string t = " /T <" + ToUnicodeHex(a.Title, n, 0) + ">";
    const std::string s = "/Subj<" + ToUnicodeHex(a.Subject, n, 0) + ">";
    const std::string k = "/Contents <" + ToUnicodeHex(a.Contents, n, 0) + ">";
    const std::string m = "/M <" + GetHexOfStr(WritePDFString(date, n, 0)) + ">";
    const auto point = [&](double x, double y) {
        return NumToStr(AnnotX(x)) + " " + NumToStr(AnnotY(y, p)) + " ";
    };
    const auto points = [&](std::span<const TzkPoint> list) {
        std::string out;
        for (const TzkPoint& pt : list) {
            out += point(pt.X, pt.Y);
        }
        return out;
    };
    // Margins in points; a negative margin is none.
    const auto margins = [&](const TzkRect& r) {
        const auto len = [&](double v) {
            return NumToStr(std::max(v, 0.0) * FPixelToPointMultiplier);
        };
        return len(r.Left) + " " + len(r.Top) + " " + len(r.Right) + " " + len(r.Bottom);
    };
    const auto shapeBorder = [&](const TzkPDFShapeAnnot& sh) {
        return "/BS << /W " + std::to_string(sh.BorderWidth) + "/D [" +
               DashArray(sh.BorderPattern) + "] /S " + PDFEnumName(sh.BorderStyle, CBorderStyles) +
               ">>";
    };
    const auto ic = [](const TzkPDFShapeAnnot& sh) {
        return "/IC [" + ColorEntry(sh.InteriorColor) + "]";
    };
    const auto cloud = [](const TzkPDFCloudyAnnot& cl) {
        return std::string(" /BE << /S ") + (cl.Cloudy ? "/C" : "/S") + " /I " +
               std::to_string(cl.CloudIntensity());
    };
    const auto lineEnds = [](TzkLineStyle start, TzkLineStyle end) {
        return "/LE [" + PDFEnumName(start, CLineStyles) + " " + PDFEnumName(end, CLineStyles) +
               "]";
    };

    switch (KindOf(a)) {
    case TAnnotKind::akText: {
        const auto& x = static_cast<const TzkPDFTextAnnot&>(a);
        return "/Subtype /Text" + t + c + s + m + "/Name " + PDFEnumName(x.Name, CTextNotes) + k +
               (x.Open ? "/Open true" : "/Open false");
    }
    case TAnnotKind::akFreeText: {
        const auto& x = static_cast<const TzkPDFFreeTextAnnot&>(a);
        // The /DA font is in the form's /DR: a simple form font for text within Windows-1252,
        // otherwise the composite font of the face that shows it.
        int formFont = -1;
        std::string fontName;
        int fontObj = 0;
        if (IsAnsiText(x.Contents)) {
            formFont = FormFontIndex(x.TextFont);
            fontName = "/F" + std::to_string(formFont);
            fontObj =
                FExDoc->FFormFonts[static_cast<std::size_t>(formFont)]->FontInfo().FfiFontObjRef;
        } else {
            const int docFont = CompositeFontFor(x.TextFont, x.Contents);
            fontName = "/DF" + std::to_string(docFont);
            fontObj = FontTable()[static_cast<std::size_t>(docFont)]->FontInfo().FfiFontObjRef;
        }
        const int ap = FreeTextAppearance(x, (a.Rect.Right - a.Rect.Left) * FPixelToPointMultiplier,
                                          (a.Rect.Bottom - a.Rect.Top) * FPixelToPointMultiplier,
                                          formFont, fontName, fontObj);
        const std::string da = ColorToPDFColor(x.TextColor) + " rg " + fontName + " " +
                               std::to_string(x.TextFont.Size) + " Tf";
        const std::string style = " " + std::to_string(x.TextFont.Size) +
                                  "pt; text-align:" + EnumText(x.TextAlign, CAlignNames) +
                                  "; color: #" + ColorBGRToRGB(x.TextColor);
        const std::u16string ds =
            u"font: " + x.TextFont.Name + std::u16string(style.begin(), style.end());
        // /Q carries the alignment to the readers that draw the text themselves.
        constexpr std::array<const char*, 3> quadding{"0", "2", "1"};
        return "/Subtype /FreeText" + k + (a.Title.empty() ? std::string() : t) +
               (a.Subject.empty() ? std::string() : s) + "/DA <" +
               GetHexOfStr(WritePDFString(da, n, 0)) + ">" + "/DS <" + ToUnicodeHex(ds, n, 0) +
               ">/Q " + EnumText(x.TextAlign, quadding) + "/AP << /N " + MakeObjRef(ap) + " >>";
    }
    case TAnnotKind::akLink: {
        const auto& x = static_cast<const TzkPDFLinkAnnot&>(a);
        return "/Subtype /Link/H " + PDFEnumName(x.HighlightMode, CHighlightModes) +
               "/Border [0 0 " + std::to_string(x.BorderWidth) + "]" + c;
    }
    case TAnnotKind::akLine: {
        const auto& x = static_cast<const TzkPDFLineAnnot&>(a);
        std::string l = point(x.Line.Left, x.Line.Top) + point(x.Line.Right, x.Line.Bottom);
        l.pop_back();
        return "/Subtype /Line/L [" + l + "]" + shapeBorder(x) +
               lineEnds(x.StartStyle, x.EndStyle) + c + ic(x) + k + t + s + m;
    }
    case TAnnotKind::akSquare:
    case TAnnotKind::akCircle: {
        const auto& x = static_cast<const TzkPDFSquareCircleAnnot&>(a);
        const bool square = KindOf(a) == TAnnotKind::akSquare;
        return std::string(square ? "/Subtype /Square" : "/Subtype /Circle") + shapeBorder(x) + c +
               ic(x) + k + cloud(x) + (square ? ">> /RD [" : ">>/RD [") + margins(x.DifferRect) +
               "]" + t + s + m;
    }
    case TAnnotKind::akPolygon: {
        const auto& x = static_cast<const TzkPDFPolygonAnnot&>(a);
        return "/Subtype /Polygon /Vertices [" + points(x.Vertices) + "] " + shapeBorder(x) + c +
               " " + ic(x) + k + cloud(x) + ">>/T <" + ToUnicodeHex(a.Title, n, 0) + ">" + s + m;
    }
    case TAnnotKind::akPolyline: {
        const auto& x = static_cast<const TzkPDFPolylineAnnot&>(a);
        return "/Subtype /PolyLine /Vertices [" + points(x.Vertices) + "] " + shapeBorder(x) + c +
               lineEnds(x.StartStyle, x.EndStyle) + " " + ic(x) + cloud(x) + ">>" + t + k + s + m;
    }
    case TAnnotKind::akStamp: {
        const auto& x = static_cast<const TzkPDFStampAnnot&>(a);
        return "/Subtype /Stamp /Name " + PDFEnumName(x.StampType, CStampNames) + c + " " + k +
               "/T <" + ToUnicodeHex(a.Title, n, 0) + ">" + s + m;
    }
    case TAnnotKind::akMarkup: {
        const auto& x = static_cast<const TzkPDFTextMarkupAnnot&>(a);
        std::string quads;
        const std::size_t complete = x.QuadPoints.size() / 4 * 4;
        if (complete > 0) {
            quads = points(std::span(x.QuadPoints).first(complete));
        } else {
            // Without a complete quadrilateral the rectangle is the marked area.
            const TzkRect& r = a.Rect;
            quads = point(r.Left, r.Top) + point(r.Right, r.Top) + point(r.Left, r.Bottom) +
                    point(r.Right, r.Bottom);
        }
        return "/Subtype " + PDFEnumName(x.TextStyle, CMarkupNames) + "/QuadPoints [" + quads +
               "]" + k + c + " " + t + s + m;
    }
    case TAnnotKind::akCaret: {
        const auto& x = static_cast<const TzkPDFCaretAnnot&>(a);
        return std::string("/Subtype /Caret /Sy ") + (x.Symbol ? "/None" : "/P") + c + k +
               " /RD [" + margins(x.DifferRect) + "]" + t + s + m;
    }
    case TAnnotKind::akInk: {
        const auto& x = static_cast<const TzkPDFInkAnnot&>(a);
        return "/Subtype /Ink /InkList [[" + points(x.InkPoints) + "]] " + c + k + t + s + m;
    }
    case TAnnotKind::akFileAttachment: {
        const auto& x = static_cast<const TzkPDFFileAttachmentAnnot&>(a);
        const int e = WriteEmbeddedFile(x.AttachedFileName);
        // The document names the file by its own name: the writer's directories stay out of
        // it, and a reader that saves the attachment cannot be led elsewhere.
        const std::string name = std::filesystem::path(x.AttachedFileName).filename().string();
        return "/Subtype /FileAttachment/Name " +
               PDFEnumName(x.FileAttachmentIcon, CAttachmentIcons) + c + s + k + t + m +
               "/FS << /Type /Filespec/F <" + GetHexOfStr(WritePDFString(name, n, 0)) +
               ">/EF << /F " + MakeObjRef(e) + " >> >>";
    }
    case TAnnotKind::akNone:
        break;
    }
    return {};
}

} // namespace pressglint
