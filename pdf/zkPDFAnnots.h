#pragma once
/// \file
/// Annotations and actions of the extended PDF engine: the annotation classes (notes, free
/// text, links, lines, squares, circles, polygons, poly-lines, stamps, text markups, carets,
/// ink, file attachments), their border brush, the action classes (go to a page, open a URI,
/// a named viewer command, go to a page of another file, launch a file, run JavaScript) and
/// the open and close actions of a page.
///
/// These are plain records: TzkExPDFEngine takes ownership when one is added, converts its
/// positions and writes the entries of its class when the document is finished.

#include "engine/zkUtils3.h"
#include "platform/graphics/Colors.h"
#include "platform/graphics/Graphics.h"
#include "platform/text/Unicode.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

// ---------------------------------------------------------------------------------------------
// Actions

/// The kind of an action (its /S name: GoTo, URI, Named, GoToR, Launch, JavaScript).
enum class TzkAnnotActionType : std::uint8_t {
    aaGoTo,
    aaURI,
    aaNamed,
    aaGoToR,
    aaLaunch,
    aaJavaScript
};

/// How a go-to action shows its page (/XYZ, /Fit, /FitH, /FitV, /FitR).
enum class TzkGoToOptions : std::uint8_t { goDefault, goFit, goFitWidth, goFitHeight, goFitRect };

/// The viewer commands of a named action.
enum class TzkActionName : std::uint8_t { anNextPage, anPrevPage, anFirstPage, anLastPage };

/// Magnification factor of a /XYZ destination, 1 to 16.
using TzkZoom = int;

/// Base of the actions performed when an annotation is activated or a page is opened or
/// closed.
class TzkAnnotAction {
public:
    virtual ~TzkAnnotAction() = default;
    TzkAnnotAction(const TzkAnnotAction&) = delete;
    TzkAnnotAction& operator=(const TzkAnnotAction&) = delete;

    TzkAnnotActionType SubType() const { return FSubType; }

protected:
    explicit TzkAnnotAction(TzkAnnotActionType type) : FSubType(type) {}

private:
    TzkAnnotActionType FSubType;
};

/// Where a go-to action shows its page. Shared by the local and the remote go-to action.
class TzkAnnotDestination {
public:
    /// Target page, from 1.
    int Page = 1;
    /// Default goDefault (/XYZ: left, top and zoom).
    TzkGoToOptions Options = TzkGoToOptions::goDefault;
    /// Target position in the measurement unit: /XYZ uses left and top, /FitH top, /FitV
    /// left, /FitR all four.
    TzkRect Rect;
    /// The zoom of /XYZ, 1 to 16 (SetZoom keeps it there).
    TzkZoom Zoom() const { return FZoom; }
    void SetZoom(TzkZoom v) { FZoom = v < 1 ? 1 : (v > 16 ? 16 : v); }

private:
    TzkZoom FZoom = 1;
};

/// Goes to a page of this document.
class TzkAnnotGoToAction : public TzkAnnotAction, public TzkAnnotDestination {
public:
    TzkAnnotGoToAction() : TzkAnnotAction(TzkAnnotActionType::aaGoTo) {}
};

/// Opens a URI. Bytes outside printable ASCII (UTF-8 of an international address, spaces)
/// are written percent-encoded.
class TzkAnnotLinkAction : public TzkAnnotAction {
public:
    TzkAnnotLinkAction() : TzkAnnotAction(TzkAnnotActionType::aaURI) {}
    explicit TzkAnnotLinkAction(std::string uri)
        : TzkAnnotAction(TzkAnnotActionType::aaURI), URI(std::move(uri)) {}
    std::string URI;
};

/// Runs a viewer command.
class TzkAnnotNamedAction : public TzkAnnotAction {
public:
    TzkAnnotNamedAction() : TzkAnnotAction(TzkAnnotActionType::aaNamed) {}
    explicit TzkAnnotNamedAction(TzkActionName name)
        : TzkAnnotAction(TzkAnnotActionType::aaNamed), ActionName(name) {}
    TzkActionName ActionName = TzkActionName::anNextPage;
};

/// Goes to a page of another PDF file.
class TzkAnnotRemoteGotoAction : public TzkAnnotAction, public TzkAnnotDestination {
public:
    TzkAnnotRemoteGotoAction() : TzkAnnotAction(TzkAnnotActionType::aaGoToR) {}
    /// The other file (UTF-8), as the reader should find it.
    std::string FilePath;
    bool NewWindow = false;
};

/// Opens a file with its program.
class TzkAnnotLaunchAction : public TzkAnnotAction {
public:
    TzkAnnotLaunchAction() : TzkAnnotAction(TzkAnnotActionType::aaLaunch) {}
    /// The file (UTF-8).
    std::string FilePath;
    bool NewWindow = false;
};

/// Runs a JavaScript program.
class TzkAnnotJSAction : public TzkAnnotAction {
public:
    TzkAnnotJSAction() : TzkAnnotAction(TzkAnnotActionType::aaJavaScript) {}
    explicit TzkAnnotJSAction(std::u16string script)
        : TzkAnnotAction(TzkAnnotActionType::aaJavaScript), JavaScript(std::move(script)) {}
    std::u16string JavaScript;
    /// The script from UTF-8 (EInvalidUtf8 for bytes that are not UTF-8).
    void SetJavaScript(std::string_view v) {
        JavaScript = Utf8Argument(v, "TzkAnnotJSAction::SetJavaScript");
    }
};

/// The open and close actions of one page (owned).
class TzkPageEventAction {
public:
    /// The page, from 1; -1 until set.
    int PageNo = -1;
    std::unique_ptr<TzkAnnotAction> OpenAction;
    std::unique_ptr<TzkAnnotAction> CloseAction;
};

// ---------------------------------------------------------------------------------------------
// Annotations

/// Border style of an annotation's /BS entry (S, D, B, I, U).
enum class TzkAnnotBrushStyle : std::uint8_t {
    absSolid,
    absDashed,
    absBeveled,
    absInset,
    absUnderline
};

/// The border of an annotation: width in points and style.
class TzkAnnotBrush {
public:
    TzkAnnotBrush() = default;
    TzkAnnotBrush(int width, TzkAnnotBrushStyle style) : FStyle(style) { SetWidth(width); }
    /// Default 1; values not above 0 are ignored.
    int Width() const { return FWidth; }
    void SetWidth(int v) {
        if (v > 0) {
            FWidth = v;
        }
    }
    TzkAnnotBrushStyle Style() const { return FStyle; }
    void SetStyle(TzkAnnotBrushStyle v) { FStyle = v; }

private:
    int FWidth = 1;
    TzkAnnotBrushStyle FStyle = TzkAnnotBrushStyle::absSolid;
};

/// Base of all annotations. Rect, and the points and margins of the classes that have them,
/// are in the measurement unit, relative to the content band of the current page; the
/// engine converts them when the annotation is added.
class TzkPDFAnnot {
public:
    virtual ~TzkPDFAnnot() = default;
    TzkPDFAnnot(const TzkPDFAnnot&) = delete;
    TzkPDFAnnot& operator=(const TzkPDFAnnot&) = delete;

    TzkRect Rect;
    /// Border width and style (/BS); none by default.
    std::unique_ptr<TzkAnnotBrush> Brush;
    /// Performed when the annotation is activated; none by default.
    std::unique_ptr<TzkAnnotAction> Action;
    /// Not written.
    TColor BackgroundColor = clNone;
    /// The annotation's colour (/C); clNone writes an empty array (no colour).
    TColor BorderColor = clBlack;
    std::u16string Contents;
    /// Author (/T).
    std::u16string Title;
    /// Subject (/Subj).
    std::u16string Subject;
    /// Contents, Title and Subject from UTF-8 (EInvalidUtf8 for bytes that are not UTF-8).
    void SetContents(std::string_view v) { Contents = Utf8Argument(v, "TzkPDFAnnot::SetContents"); }
    void SetTitle(std::string_view v) { Title = Utf8Argument(v, "TzkPDFAnnot::SetTitle"); }
    void SetSubject(std::string_view v) { Subject = Utf8Argument(v, "TzkPDFAnnot::SetSubject"); }

    /// The page the annotation belongs to; set when it is added.
    int PageNumber() const { return FPageNumber; }

    /// Maps the class's own points (x, y) to (x * sx + dx, y * sy + dy) and its margins by
    /// the scale alone. The engine calls it once when the annotation is added.
    virtual void PlacePoints(double sx, double sy, double dx, double dy);

protected:
    TzkPDFAnnot() = default;

private:
    friend class TzkExPDFEngine;
    int FPageNumber = 0;
};

/// Icon of a note (Comment, Key, Note, Help, NewParagraph, Paragraph, Insert).
enum class TzkTextNote : std::uint8_t {
    tnComment,
    tnKey,
    tnNote,
    tnHelp,
    tnNewParagraph,
    tnParagraph,
    tnInsert
};

/// A note shown as an icon.
class TzkPDFTextAnnot : public TzkPDFAnnot {
public:
    TzkTextNote Name = TzkTextNote::tnNote;
    /// The note's pop-up is open at first.
    bool Open = false;
};

/// Alignment of free text (left, right, center).
enum class TzkAlign : std::uint8_t { taLeft, taRight, taCenter };

/// Text written on the page.
class TzkPDFFreeTextAnnot : public TzkPDFAnnot {
public:
    /// Name and size of the font.
    TFont TextFont;
    TzkAlign TextAlign = TzkAlign::taLeft;
    TColor TextColor = clBlack;
};

/// How a link is highlighted when it is clicked (/N, /I, /O, /P).
enum class TzkAnnotHighlightMode : std::uint8_t {
    hmNone,
    hmInvertContent,
    hmInvertBorder,
    hmPushed
};

/// An area that performs its Action when clicked.
class TzkPDFLinkAnnot : public TzkPDFAnnot {
public:
    TzkAnnotHighlightMode HighlightMode = TzkAnnotHighlightMode::hmInvertContent;
    /// Width of the border, points (/Border [0 0 w]).
    std::uint8_t BorderWidth = 0;
};

/// Line ending style (None, Butt, Square, Circle, Diamond, OpenArrow, ClosedArrow,
/// ROpenArrow, RClosedArrow).
enum class TzkLineStyle : std::uint8_t {
    lsNone,
    lsButt,
    lsSquare,
    lsCircle,
    lsDiamond,
    lsOpenArrow,
    lsClosedArrow,
    lsROpenArrow,
    lsRClosedArrow
};

/// Border style of a shape annotation (/S, /D, /B, /I, /U).
enum class TzkBorderStyle : std::uint8_t { brSolid, brDashed, brBeveled, brInset, brUnderline };

/// The two end points of a line: (Left, Top) and (Right, Bottom).
struct TzkLine {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

/// Border and interior of the annotations that draw a shape. Their border is written from
/// these fields; a Brush of such an annotation is not written.
class TzkPDFShapeAnnot : public TzkPDFAnnot {
public:
    /// Points.
    std::uint8_t BorderWidth = 1;
    TzkBorderStyle BorderStyle = TzkBorderStyle::brSolid;
    /// The dash array's numbers separated by spaces ("3 2"); anything that is not a
    /// non-negative number is left out, and an empty or all-zero pattern writes [3].
    std::string BorderPattern;
    /// Fill colour (/IC); clNone writes an empty array (no fill).
    TColor InteriorColor = clNone;

protected:
    TzkPDFShapeAnnot() = default;
};

/// A straight line.
class TzkPDFLineAnnot : public TzkPDFShapeAnnot {
public:
    TzkLine Line;
    TzkLineStyle StartStyle = TzkLineStyle::lsNone;
    TzkLineStyle EndStyle = TzkLineStyle::lsNone;
    void PlacePoints(double sx, double sy, double dx, double dy) override;
};

/// The cloudy border effect of squares, circles and polygons.
class TzkPDFCloudyAnnot : public TzkPDFShapeAnnot {
public:
    /// /BE /S /C when true, /S /S when false.
    bool Cloudy = false;
    /// 0 to 2 (SetCloudIntensity keeps it there).
    int CloudIntensity() const { return FCloudIntensity; }
    void SetCloudIntensity(int v) { FCloudIntensity = v < 0 ? 0 : (v > 2 ? 2 : v); }

protected:
    TzkPDFCloudyAnnot() = default;

private:
    int FCloudIntensity = 0;
};

/// A rectangle or an ellipse inside Rect, inset by DifferRect.
class TzkPDFSquareCircleAnnot : public TzkPDFCloudyAnnot {
public:
    /// Margins between Rect and the drawn shape (/RD), left, top, right, bottom, in the
    /// measurement unit.
    TzkRect DifferRect;
    void PlacePoints(double sx, double sy, double dx, double dy) override;

protected:
    TzkPDFSquareCircleAnnot() = default;
};

class TzkPDFSquareAnnot : public TzkPDFSquareCircleAnnot {};
class TzkPDFCircleAnnot : public TzkPDFSquareCircleAnnot {};

/// A closed polygon.
class TzkPDFPolygonAnnot : public TzkPDFCloudyAnnot {
public:
    std::vector<TzkPoint> Vertices;
    void PlacePoints(double sx, double sy, double dx, double dy) override;
};

/// An open poly-line.
class TzkPDFPolylineAnnot : public TzkPDFPolygonAnnot {
public:
    TzkLineStyle StartStyle = TzkLineStyle::lsNone;
    TzkLineStyle EndStyle = TzkLineStyle::lsNone;
};

/// The stamps (/Approved ... /ForPublicRelease).
enum class TzkStampType : std::uint8_t {
    stApproved,
    stExperimental,
    stNotApproved,
    stAsIs,
    stExpired,
    stNotForPublicRelease,
    stConfidential,
    stFinal,
    stSold,
    stDepartmental,
    stForComment,
    stTopSecret,
    stDraft,
    stForPublicRelease
};

/// A rubber stamp.
class TzkPDFStampAnnot : public TzkPDFAnnot {
public:
    TzkStampType StampType = TzkStampType::stDraft;
};

/// The text markups (/Highlight, /Underline, /Squiggly, /StrikeOut).
enum class TzkTextStyle : std::uint8_t { tsHighlight, tsUnderline, tsSquiggly, tsStrikeOut };

/// Marks text on the page. Each four QuadPoints (top left, top right, bottom left, bottom
/// right) are one marked area; without a complete four, Rect is the area.
class TzkPDFTextMarkupAnnot : public TzkPDFAnnot {
public:
    TzkTextStyle TextStyle = TzkTextStyle::tsHighlight;
    std::vector<TzkPoint> QuadPoints;
    void PlacePoints(double sx, double sy, double dx, double dy) override;
};

/// An insertion mark.
class TzkPDFCaretAnnot : public TzkPDFAnnot {
public:
    /// /Sy: false writes /P, true writes /None.
    bool Symbol = false;
    /// Margins between Rect and the caret (/RD), in the measurement unit.
    TzkRect DifferRect;
    void PlacePoints(double sx, double sy, double dx, double dy) override;
};

/// A free-hand stroke.
class TzkPDFInkAnnot : public TzkPDFAnnot {
public:
    std::vector<TzkPoint> InkPoints;
    void PlacePoints(double sx, double sy, double dx, double dy) override;
};

/// Icon of a file attachment (/Graph, /Paperclip, /PushPin, /Tag).
enum class TzkFileAttachmentIcon : std::uint8_t { faGraph, faPaperclip, faPushPin, faTag };

/// A file embedded in the document, shown as an icon.
class TzkPDFFileAttachmentAnnot : public TzkPDFAnnot {
public:
    TzkFileAttachmentIcon FileAttachmentIcon = TzkFileAttachmentIcon::faPushPin;
    /// Path of the file to embed (UTF-8). The document names the file by its last
    /// component.
    std::string AttachedFileName;
};

} // namespace pressglint
