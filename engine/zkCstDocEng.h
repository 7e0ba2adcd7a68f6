#pragma once
/// \file
/// The device-independent document engine TzkCustomDocumentEngine, its settings objects
/// (page settings, preferences, document information, page border, shared settings), the
/// item model (items, bands, pages), saved engine states and the engine's errors.
///
/// Lifecycle and ownership are described in docs/lifecycle.md.

#include "engine/zkConsts3.h"
#include "engine/zkImageSettings.h"
#include "engine/zkShapeTypes.h"
#include "engine/zkTableSettings.h"
#include "engine/zkTextSettings.h"
#include "engine/zkUtils3.h"
#include "platform/Exception.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Streams.h"
#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pressglint {

class TzkCustomDocumentEngine;
class TzkDocSettings;
struct TzkFlowState; // the paragraph and table flow, defined in the engine's own sources

// Item kinds of the later item units; each lives in its own header.
class TzkImageItem;
class TzkImageStream;
class TzkCCITTStream;
class TzkDirectImageItem;
struct TzkDirectImage;
class TzkClipItem;
class TzkPathItem;
class TzkPolyPolygonItem;
class TzkEOFItem;
class TzkPolyDrawItem;
class TzkPolyShapeItem;
class TzkShapeItem;
class TzkTextItem;
class TzkTableItem;
class TzkTextBoxItem;
class TzkParagraphItem;
class TWideStrings;
class TzkMetafileProcessor;
class TzkRichText;

// ---------------------------------------------------------------------------------------------
// Enumerations

/// Measurement unit of the lengths and positions a caller passes.
enum class TzkUnitType : std::uint8_t { muPixels, muInches, muMM, muPoints, muTwips };

enum class TzkPaperSize : std::uint8_t {
    Letter,
    LetterSmall,
    Tabloid,
    Ledger,
    Legal,
    Statement,
    Executive,
    A3,
    A4,
    A4Small,
    A5,
    B4,
    B5,
    Folio,
    Quarto,
    ps10X14,
    ps11X17,
    Note,
    Env10,
    Env11,
    Env12,
    Env14,
    CSheet,
    DSheet,
    ESheet,
    EnvDL,
    EnvC5,
    EnvC3,
    EnvC4,
    EnvC6,
    EnvC65,
    EnvB4,
    EnvB5,
    EnvB6,
    EnvItaly,
    EnvMonarch,
    EnvPersonal,
    FanfoldUS,
    FanfoldStdGerman,
    ISOB4,
    Custom
};
/// Number of entries of the paper table (Letter .. Custom).
inline constexpr int CPaperSizeCount = 41;

enum class TzkPageOrientation : std::uint8_t { poPortrait, poLandscape };

enum class TzkBackgroundDisplayType : std::uint8_t {
    dtTile,
    dtTopLeft,
    dtTopCenter,
    dtTopRight,
    dtCenterLeft,
    dtCenter,
    dtCenterRight,
    dtBottomLeft,
    dtBottomCenter,
    dtBottomRight
};

/// What an output engine supports.
enum class TzkCapabilityKind : std::uint8_t {
    ckText,
    ckImage,
    ckShape,
    ckHeader,
    ckFooter,
    ckWatermark,
    ckStamp,
    ckImageStretch,
    ckImageFrame,
    ckInputRes
};
using TzkCapabilities = TzkSet<TzkCapabilityKind>;

/// Kinds of drawing calls that are recorded.
enum class TzkItemsToRenderKind : std::uint8_t { irText, irImage, irShape };
using TzkItemsToRender = TzkSet<TzkItemsToRenderKind>;

enum class TzkBandType : std::uint8_t { btContent, btHeader, btFooter, btWatermark, btStamp };
enum class TzkReferencePoint : std::uint8_t { rpPage, rpMargin, rpBand };
enum class TzkEngineStatus : std::uint8_t { esNone, esStarted, esFinished, esCancelled, esError };

// ---------------------------------------------------------------------------------------------
// Errors

/// The output file cannot be created. Detail() names the file and the system's reason, for
/// diagnostics beside the message.
class EFileCreateError : public Exception {
public:
    explicit EFileCreateError(std::string detail = {})
        : Exception("EFileCreateError", "File could not be created!\r\n\r\nPossible cause: It "
                                        "could be in use by some other application"),
          FDetail(std::move(detail)) {}
    const std::string& Detail() const { return FDetail; }

private:
    std::string FDetail;
};
/// SetWorkingPage with a page number outside 1 .. PageCount.
class EInvalidPageNumber : public Exception {
public:
    EInvalidPageNumber() : Exception("EInvalidPageNumber", "Invalid Page Number") {}
};
/// RestoreEngineState with an index that names no saved state.
class EInvalidEngineState : public Exception {
public:
    EInvalidEngineState()
        : Exception("EInvalidEngineState", "Not a valid Engine State identifier") {}
};
/// A graphic that cannot be copied into the engine's image resources.
class EUnsupportedGraphics : public Exception {
public:
    EUnsupportedGraphics() : Exception("EUnsupportedGraphics", "Unknown Graphics format") {}
};
/// Base of the image setting errors.
PRESSGLINT_DECLARE_ERROR(EImageExceptions, Exception);
/// An output image format the engine refuses.
class ExInvalidImageFormat : public EImageExceptions {
public:
    ExInvalidImageFormat() : EImageExceptions("ExInvalidImageFormat", "Invalid Image Format") {}
};
/// A paper size outside the paper table.
PRESSGLINT_DECLARE_ERROR(EInvalidPaperSize, Exception);
/// Rows of a table that did not fit on its page and were left out (AutoPaginate off, or a
/// table in a band that does not continue on another page).
class ETableRowsLeftOut : public Exception {
public:
    explicit ETableRowsLeftOut(int rows)
        : Exception("ETableRowsLeftOut",
                    std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                        " of the table did not fit on the page and were left out") {}
};
/// A text item anchored outside its band: it is recorded clipped to the band.
class ETextOutsideBand : public Exception {
public:
    explicit ETextOutsideBand(const std::string& text)
        : Exception("ETextOutsideBand",
                    "The text \"" + text + "\" is placed outside its band and is clipped to it") {}
};
/// A table cell whose text has a character wider than the room between the cell's margins:
/// the text is wrapped one character a line where need be and drawn clipped to the cell.
/// A warning, once per cell (the text is drawn). `row` is -1 for the title row.
class ETableCellTooNarrow : public Exception {
public:
    ETableCellTooNarrow(int row, int column)
        : Exception("ETableCellTooNarrow",
                    (row < 0 ? "The title of column " + std::to_string(column)
                             : "The text of row " + std::to_string(row) + ", column " +
                                   std::to_string(column)) +
                        " does not fit: the column is narrower than one character of it, so "
                        "the text is drawn clipped to the cell") {}
};

// ---------------------------------------------------------------------------------------------
// Units and paper

/// Native units per caller unit: 1 for pixels, CPointsToPixels x 72 for inches,
/// CPointsToPixels x 2.83464 for millimetres, CPointsToPixels for points, CPointsToPixels x
/// 0.05 for twips; any other value gives 1.
double CalculateNativeUnitFactor(TzkUnitType unit);

/// Width and height of a paper in inches, portrait.
struct TzkPaperDimension {
    double Width = 0, Height = 0;
};
/// The paper table, indexed by TzkPaperSize (Custom is 0 x 0).
extern const std::array<TzkPaperDimension, CPaperSizeCount> CPaperDimensions;
/// Display name of a paper ("A4", "Env 10", ...); raises EInvalidPaperSize outside the table.
const char* PaperSizeName(TzkPaperSize size);

// ---------------------------------------------------------------------------------------------
// Settings objects

/// Page size, margins and band heights. Lengths are stored in native units; getters return
/// stored / NativeFactor, setters store value x NativeFactor. When the parent is a
/// TzkDocSettings every set is first handed to the engines that follow it (an engine whose
/// value differs from the old shared value keeps its own).
class TzkPageSettings {
public:
    TzkPageSettings();
    TzkPageSettings(const TzkPageSettings&) = delete;
    TzkPageSettings& operator=(const TzkPageSettings&) = delete;

    /// Copies every stored field except NativeFactor and the parent.
    void Assign(const TzkPageSettings& source);

    double FooterHeight() const { return FFooterHeight / FNativeFactor; }
    double Width() const { return FWidth / FNativeFactor; }
    double BottomMargin() const { return FBottomMargin / FNativeFactor; }
    double TopMargin() const { return FTopMargin / FNativeFactor; }
    double Height() const { return FHeight / FNativeFactor; }
    double RightMargin() const { return FRightMargin / FNativeFactor; }
    double LeftMargin() const { return FLeftMargin / FNativeFactor; }
    double HeaderHeight() const { return FHeaderHeight / FNativeFactor; }
    TzkPaperSize PaperSize() const { return FPaperSize; }
    TzkPageOrientation Orientation() const { return FOrientation; }
    int BinNumber() const { return FBinNumber; }
    double NativeFactor() const { return FNativeFactor; }

    void SetFooterHeight(double v);
    /// Ignored unless PaperSize is Custom.
    void SetWidth(double v);
    void SetBottomMargin(double v);
    void SetTopMargin(double v);
    /// Ignored unless PaperSize is Custom.
    void SetHeight(double v);
    void SetRightMargin(double v);
    void SetLeftMargin(double v);
    void SetHeaderHeight(double v);
    /// Stores the paper; any paper but Custom sets width and height from CPaperDimensions
    /// (swapped in landscape). Raises EInvalidPaperSize for a value outside the table.
    void SetPaperSize(TzkPaperSize p);
    /// A changed orientation swaps width and height.
    void SetOrientation(TzkPageOrientation o);
    void SetBinNumber(int n);
    /// Native units per caller unit; set by the owner's measurement unit.
    void SetNativeFactor(double f) { FNativeFactor = f; }

    /// The shared settings this object belongs to, or nullptr.
    TzkDocSettings* SharedSettings() const { return FShared; }

private:
    friend class TzkDocSettings;
    void StoreLength(double TzkPageSettings::*field, double native, bool sizeField);

    double FFooterHeight = 0, FWidth = 0, FBottomMargin = 0, FTopMargin = 0, FHeight = 0,
           FRightMargin = 0, FLeftMargin = 0, FHeaderHeight = 0;
    TzkPaperSize FPaperSize = TzkPaperSize::A4;
    TzkPageOrientation FOrientation = TzkPageOrientation::poPortrait;
    int FBinNumber = 0;
    TzkDocSettings* FShared = nullptr;
    double FNativeFactor = 1.0;
};

/// Document preferences common to all engines. Sets propagate like TzkPageSettings when
/// the parent is a TzkDocSettings.
class TzkPreferences {
public:
    TzkPreferences() = default;
    virtual ~TzkPreferences() = default;
    TzkPreferences(const TzkPreferences&) = delete;
    TzkPreferences& operator=(const TzkPreferences&) = delete;

    /// Copies the values (through the setters, so a shared object propagates them).
    /// Descendants copy their own fields when the source is of their kind.
    virtual void Assign(const TzkPreferences& source);

    /// true: each page is encoded and released when the next one begins; false: all pages
    /// are kept and encoded at EndDoc. Read when a document begins: a change while a
    /// document is open applies to the next one.
    bool ProcessAfterEachPage() const { return FProcessAfterEachPage; }
    /// The output engine writes to UserStream instead of creating a file.
    bool OutputToUserStream() const { return FOutputToUserStream; }
    /// After EndDoc the first created file is opened with DocumentOpener().
    bool OpenAfterCreate() const { return FOpenAfterCreate; }
    /// Stored and copied only.
    bool EmailAfterCreate() const { return FEmailAfterCreate; }
    /// BeginDoc shows the setup dialog first.
    bool ShowSetupDialog() const { return FShowSetupDialog; }
    /// Text placeholders are replaced at encoding time.
    bool CalculateVariables() const { return FCalculateVariables; }
    /// Image resources are kept to the end of the document.
    bool UseImagesAsResources() const { return FUseImagesAsResources; }

    void SetProcessAfterEachPage(bool v) { Store(&TzkPreferences::FProcessAfterEachPage, v); }
    void SetOutputToUserStream(bool v) { Store(&TzkPreferences::FOutputToUserStream, v); }
    void SetOpenAfterCreate(bool v) { Store(&TzkPreferences::FOpenAfterCreate, v); }
    void SetEmailAfterCreate(bool v) { Store(&TzkPreferences::FEmailAfterCreate, v); }
    void SetShowSetupDialog(bool v) { Store(&TzkPreferences::FShowSetupDialog, v); }
    void SetCalculateVariables(bool v) { Store(&TzkPreferences::FCalculateVariables, v); }
    void SetUseImagesAsResources(bool v) { Store(&TzkPreferences::FUseImagesAsResources, v); }

    TzkDocSettings* SharedSettings() const { return FShared; }

private:
    friend class TzkDocSettings;
    void Store(bool TzkPreferences::*field, bool value);

    bool FProcessAfterEachPage = false;
    bool FOutputToUserStream = false;
    bool FOpenAfterCreate = true;
    bool FEmailAfterCreate = false;
    bool FShowSetupDialog = true;
    bool FCalculateVariables = true;
    bool FUseImagesAsResources = true;
    TzkDocSettings* FShared = nullptr;
};

/// Document information written by the output engine. Sets propagate when shared.
class TzkDocInfo {
public:
    TzkDocInfo() = default;
    TzkDocInfo(const TzkDocInfo&) = delete;
    TzkDocInfo& operator=(const TzkDocInfo&) = delete;
    void Assign(const TzkDocInfo& source);

    const std::u16string& Creator() const { return FCreator; }
    const std::u16string& Title() const { return FTitle; }
    const std::u16string& Keywords() const { return FKeywords; }
    const std::u16string& Author() const { return FAuthor; }
    const std::u16string& Subject() const { return FSubject; }
    void SetCreator(const std::u16string& v) { Store(&TzkDocInfo::FCreator, v); }
    void SetCreator(std::string_view v) { SetCreator(Utf8Argument(v, "TzkDocInfo::SetCreator")); }
    void SetTitle(const std::u16string& v) { Store(&TzkDocInfo::FTitle, v); }
    void SetTitle(std::string_view v) { SetTitle(Utf8Argument(v, "TzkDocInfo::SetTitle")); }
    void SetKeywords(const std::u16string& v) { Store(&TzkDocInfo::FKeywords, v); }
    void SetKeywords(std::string_view v) {
        SetKeywords(Utf8Argument(v, "TzkDocInfo::SetKeywords"));
    }
    void SetAuthor(const std::u16string& v) { Store(&TzkDocInfo::FAuthor, v); }
    void SetAuthor(std::string_view v) { SetAuthor(Utf8Argument(v, "TzkDocInfo::SetAuthor")); }
    void SetSubject(const std::u16string& v) { Store(&TzkDocInfo::FSubject, v); }
    void SetSubject(std::string_view v) { SetSubject(Utf8Argument(v, "TzkDocInfo::SetSubject")); }

    TzkDocSettings* SharedSettings() const { return FShared; }

private:
    friend class TzkDocSettings;
    void Store(std::u16string TzkDocInfo::*field, const std::u16string& value);

    std::u16string FCreator, FTitle, FKeywords, FAuthor, FSubject;
    TzkDocSettings* FShared = nullptr;
};

/// Settings shared by several engines. An engine joins with SetSettings(&shared), which
/// copies these settings into it; afterwards each set here is handed to the engines whose
/// own value still equals the old shared value. An engine that is destroyed leaves the
/// list; a TzkDocSettings that is destroyed is forgotten by its engines.
class TzkDocSettings {
public:
    TzkDocSettings();
    ~TzkDocSettings();
    TzkDocSettings(const TzkDocSettings&) = delete;
    TzkDocSettings& operator=(const TzkDocSettings&) = delete;

    /// The engines that follow these settings, in the order they joined.
    const std::vector<TzkCustomDocumentEngine*>& EngineList() const { return FEngineList; }

    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor c);
    TzkBackgroundDisplayType BackgroundImageDisplayType() const { return FDisplayType; }
    void SetBackgroundImageDisplayType(TzkBackgroundDisplayType t);
    const TPicture& BackgroundImage() const { return FBackgroundImage; }
    /// Copies the picture here and into every engine of the list.
    void SetBackgroundImage(const TPicture& p);

    TzkDocInfo& DocInfo() { return FDocInfo; }
    void SetDocInfo(const TzkDocInfo& v) { FDocInfo.Assign(v); }
    TzkPreferences& Preferences() { return FPreferences; }
    void SetPreferences(const TzkPreferences& v) { FPreferences.Assign(v); }
    TzkPageSettings& Page() { return FPage; }
    void SetPage(const TzkPageSettings& v) { FPage.Assign(v); }

    /// Default muPixels. Setting it hands it to the following engines, then sets the
    /// factor and the page's NativeFactor.
    TzkUnitType MeasurementUnit() const { return FMeasurementUnit; }
    void SetMeasurementUnit(TzkUnitType u);
    /// 1.0 until MeasurementUnit is set.
    double NativeConversionFactor() const { return FNativeConversionFactor; }

private:
    friend class TzkCustomDocumentEngine;
    friend class TzkPageSettings;
    friend class TzkPreferences;
    friend class TzkDocInfo;
    /// Joins `engine` and copies the shared settings into it.
    void AddEngine(TzkCustomDocumentEngine& engine);
    void RemoveEngine(TzkCustomDocumentEngine& engine);

    std::vector<TzkCustomDocumentEngine*> FEngineList;
    TColor FBackgroundColor = clWhite;
    TzkBackgroundDisplayType FDisplayType = TzkBackgroundDisplayType::dtCenter;
    TPicture FBackgroundImage;
    TzkDocInfo FDocInfo;
    TzkPreferences FPreferences;
    TzkPageSettings FPage;
    TzkUnitType FMeasurementUnit = TzkUnitType::muPixels;
    double FNativeConversionFactor = 1.0;
};

// ---------------------------------------------------------------------------------------------
// Items, bands, pages, saved states

/// Base of every item recorded on a page or band. An item is replayed to the output
/// engine's hook of its kind; a kind without a hook of its own goes to EncodeCustomItem.
class TzkDocumentItem {
public:
    TzkDocumentItem() = default;
    virtual ~TzkDocumentItem() = default;
    TzkDocumentItem(const TzkDocumentItem&) = delete;
    TzkDocumentItem& operator=(const TzkDocumentItem&) = delete;

    /// Calls the output hook of this item's kind on `engine`.
    virtual void Replay(TzkCustomDocumentEngine& engine);
};
/// A list that owns its items, in insertion order.
using TzkDocumentItemList = std::vector<std::unique_ptr<TzkDocumentItem>>;

/// A band (header, footer, watermark, stamp) or the body of a page: its items and the
/// running vertical offset of flowing content.
class TzkBandItem {
public:
    TzkBandItem() = default;
    virtual ~TzkBandItem() = default;
    TzkBandItem(const TzkBandItem&) = delete;
    TzkBandItem& operator=(const TzkBandItem&) = delete;

    TzkDocumentItemList& DocumentItems() { return FDocumentItems; }
    const TzkDocumentItemList& DocumentItems() const { return FDocumentItems; }
    double OffsetY() const { return FOffsetY; }
    void SetOffsetY(double y) { FOffsetY = y; }
    /// Frees the items and resets OffsetY to 0.
    void Clear();

private:
    TzkDocumentItemList FDocumentItems;
    double FOffsetY = 0;
};

/// One begun page: its items and a private copy of the engine's page settings taken when
/// the page began (NativeFactor 1, so it reports native units).
class TzkPageItem : public TzkBandItem {
public:
    explicit TzkPageItem(TzkCustomDocumentEngine& parent) : FParent(&parent) {}
    TzkCustomDocumentEngine& Parent() const { return *FParent; }
    TzkPageSettings& Settings() { return FSettings; }
    const TzkPageSettings& Settings() const { return FSettings; }

private:
    TzkCustomDocumentEngine* FParent;
    TzkPageSettings FSettings;
};

/// A saved drawing state: private copies of the engine's font, pen, brush and page
/// settings (the settings of the later item units join it there).
class TzkEngineState {
public:
    TFont Font;
    TPen Pen;
    TBrush Brush;
    TzkImageSettings ImageSettings;
    TzkPageSettings Page;
    TzkTextFormatting TextFormatting;
    TzkTextEffects TextEffects;
    TzkTableSettings TableSettings;
};

/// One image resource: a graphic the engine owns, or the stream of a JPEG-direct image
/// item (owned by that item and only listed here to give it an index). An entry can become
/// empty; entries are never removed during a document, so an index is never reused.
class TzkImageResource {
public:
    TzkImageResource() = default;
    explicit TzkImageResource(std::unique_ptr<TGraphic> graphic) : Graphic(std::move(graphic)) {}
    explicit TzkImageResource(TStream& directStream) : DirectStream(&directStream) {}

    /// The owned graphic, or nullptr.
    std::unique_ptr<TGraphic> Graphic;
    /// The JPEG-direct stream (not owned), or nullptr.
    TStream* DirectStream = nullptr;

    bool IsJpegDirect() const { return DirectStream != nullptr; }
    bool Empty() const { return !Graphic && !DirectStream; }
    /// Frees the graphic and forgets the stream.
    void Release() {
        Graphic.reset();
        DirectStream = nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// The engine

using TzkNotifyEvent = std::function<void(TzkCustomDocumentEngine& sender)>;
/// Receives a recoverable error instead of it being raised.
using TzkErrorMessageEvent =
    std::function<void(TzkCustomDocumentEngine& sender, const Exception& error)>;
/// Asks the caller for the value of a user placeholder "<%Variable%>"; `value` comes empty.
using TzkOnCalcVariablesEvent = std::function<void(
    TzkCustomDocumentEngine& sender, const std::u16string& variable, std::u16string& value)>;
/// Lets the caller change a table cell before it is drawn: its alignment, the frame sides
/// drawn (IsLeft, IsTop, IsRight, IsBottom), its font, brush and pen. `row` is -1 for the
/// title row.
using TzkOnCellDrawEvent =
    std::function<void(TzkCustomDocumentEngine& sender, int row, TzkHAlignment& alignment,
                       TzkFrame& frame, TFont& font, TBrush& brush, TPen& pen, int column)>;
/// A modal settings dialog shown by BeginDoc; returns true when accepted.
using TzkSetupDialog = std::function<bool(TzkCustomDocumentEngine& engine)>;

/// The device-independent document builder. A caller begins a document, draws on the
/// current page (each call becomes an item), begins further pages and ends the document;
/// the engine replays each finished page's items to the virtual output hooks below, which
/// an output engine overrides. Hook order per output page: BeginPage, EncodePageBorder, the
/// items of the header, watermark, content, footer and stamp bands, EndPage; Start once
/// from BeginDoc and Finish once from EndDoc.
class TzkCustomDocumentEngine {
public:
    TzkCustomDocumentEngine();
    virtual ~TzkCustomDocumentEngine();
    TzkCustomDocumentEngine(const TzkCustomDocumentEngine&) = delete;
    TzkCustomDocumentEngine& operator=(const TzkCustomDocumentEngine&) = delete;

    // --- lifecycle ---------------------------------------------------------------------------
    // Called back from an event or an output hook while a page is being output, while EndDoc
    // runs or before BeginDoc has begun page 1, BeginDoc, NewPage, EndDoc and SetWorkingPage
    // do nothing (OnAfterBeginDoc may call them).

    /// Begins a document and page 1, then calls Start. Does nothing while a document is
    /// started. An error on the way (a file that cannot be created, a failing hook) leaves
    /// the engine finalised and not started (EngineStatus esError), with the files it
    /// created deleted, and reaches the caller.
    virtual void BeginDoc();
    /// Ends the current page (processing it at once when ProcessAfterEachPage is on) and
    /// begins the next. With AbortCreation set, abandons the document instead.
    virtual void NewPage();
    /// Processes the remaining pages, calls Finish, opens the file when OpenAfterCreate is
    /// on, and finalises. With AbortCreation set, abandons the document instead: no page
    /// is output, nothing is opened, the created files are deleted. An error while pages
    /// are processed or the document is finished leaves the engine finalised (esError) with
    /// its files deleted, and reaches the caller.
    virtual void EndDoc();

    bool IsDocumentStarted() const { return FIsDocumentStarted; }
    int CurrentPage() const { return FCurrentPage; }
    int PageCount() const { return FPageCount; }
    TzkEngineStatus EngineStatus() const { return FEngineStatus; }

    /// Makes an earlier page current again (only while pages are kept, that is while
    /// ProcessAfterEachPage is off). EInvalidPageNumber for a number outside 1 .. PageCount.
    virtual void SetWorkingPage(int pageNo);

    // --- bands -------------------------------------------------------------------------------

    /// Begin*: later items go to the band (only while started). End*: back to the current
    /// page. Clear*: frees the band's items. Band items appear on every page processed
    /// while they are present.
    virtual void BeginHeader() { BeginBand(TzkBandType::btHeader); }
    virtual void EndHeader() { EndBand(TzkBandType::btHeader); }
    virtual void ClearHeader() { ClearBand(TzkBandType::btHeader); }
    virtual void BeginFooter() { BeginBand(TzkBandType::btFooter); }
    virtual void EndFooter() { EndBand(TzkBandType::btFooter); }
    virtual void ClearFooter() { ClearBand(TzkBandType::btFooter); }
    virtual void BeginWaterMark() { BeginBand(TzkBandType::btWatermark); }
    virtual void EndWaterMark() { EndBand(TzkBandType::btWatermark); }
    virtual void ClearWaterMark() { ClearBand(TzkBandType::btWatermark); }
    virtual void BeginStamp() { BeginBand(TzkBandType::btStamp); }
    virtual void EndStamp() { EndBand(TzkBandType::btStamp); }
    virtual void ClearStamp() { ClearBand(TzkBandType::btStamp); }

    TzkBandType BandType() const { return FBandType; }
    /// Rectangle of the band that receives items now (native units).
    const TzkRect& BandRect() const { return FBandRect; }
    TzkReferencePoint ReferencePoint() const { return FReferencePoint; }
    void SetReferencePoint(TzkReferencePoint r);

    // --- saved states ------------------------------------------------------------------------

    /// Saves font, pen, brush, image settings, page settings, text formatting and text
    /// effects; returns the new index, -1 when no document is started.
    virtual int SaveEngineState();
    /// Restores state `index` (-1: the last one); the state stays saved. EInvalidEngineState
    /// for any other index. Needs a started document.
    virtual void RestoreEngineState(int index);
    /// Frees the saved states, except the one saved at BeginDoc, which EndDoc restores.
    virtual void ClearEngineStates();
    int EngineStateCount() const { return static_cast<int>(FEngineStateList.size()); }

    // --- settings ----------------------------------------------------------------------------

    TzkUnitType MeasurementUnit() const { return FMeasurementUnit; }
    /// Stores the unit and its factor and sets the NativeFactor of the page settings.
    /// Lengths already stored keep their physical size.
    void SetMeasurementUnit(TzkUnitType unit);
    double NativeConversionFactor() const { return FNativeConversionFactor; }
    /// Resolution of caller pixels (default CPixelsPerInch); a value <= 0 is ignored.
    int InputXRes() const { return FInputXRes; }
    int InputYRes() const { return FInputYRes; }
    void SetInputXRes(int v);
    void SetInputYRes(int v);

    /// Caller position to native units: x * NativeConversionFactor, and for muPixels also
    /// * CPixelsPerInch / InputXRes.
    double NativeXPos(double x) const;
    double NativeYPos(double y) const;
    TzkRect NativeRect(const TzkRect& r) const;

    TzkPageSettings& Page() { return FPage; }
    const TzkPageSettings& Page() const { return FPage; }
    void SetPage(const TzkPageSettings& v) { FPage.Assign(v); }
    /// The preferences, of the class the engine kind chooses (CreatePreferences). Made on
    /// first use, so it must not be called from a constructor of this class.
    TzkPreferences& Preferences();
    const TzkPreferences& Preferences() const;
    void SetPreferences(const TzkPreferences& v) { Preferences().Assign(v); }
    TzkDocInfo& DocInfo() { return FDocInfo; }
    const TzkDocInfo& DocInfo() const { return FDocInfo; }
    void SetDocInfo(const TzkDocInfo& v) { FDocInfo.Assign(v); }
    TzkBorder& PageBorder() { return FPageBorder; }
    const TzkBorder& PageBorder() const { return FPageBorder; }
    void SetPageBorder(const TzkBorder& v) { FPageBorder.Assign(v); }
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& v) { FFont.Assign(v); }
    TFont& DefaultFont() { return FDefaultFont; }
    void SetDefaultFont(const TFont& v) { FDefaultFont.Assign(v); }
    TPen& Pen() { return FPen; }
    const TPen& Pen() const { return FPen; }
    void SetPen(const TPen& v) { FPen.Assign(v); }
    TBrush& Brush() { return FBrush; }
    const TBrush& Brush() const { return FBrush; }
    void SetBrush(const TBrush& v) { FBrush.Assign(v); }

    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor c) { FBackgroundColor = c; }
    TPicture& BackgroundImage() { return FBackgroundImage; }
    const TPicture& BackgroundImage() const { return FBackgroundImage; }
    void SetBackgroundImage(const TPicture& p) { FBackgroundImage.Assign(p); }
    TzkBackgroundDisplayType BackgroundImageDisplayType() const { return FDisplayType; }
    void SetBackgroundImageDisplayType(TzkBackgroundDisplayType t) { FDisplayType = t; }
    /// The engine's image settings (parent: the engine, so formats are checked).
    TzkImageSettings& ImageSettings() { return FImageSettings; }
    const TzkImageSettings& ImageSettings() const { return FImageSettings; }
    void SetImageSettings(const TzkImageSettings& v) { FImageSettings.Assign(v); }
    /// The frame drawn around framed images and text boxes.
    TzkFrame& Frame() { return FFrame; }
    const TzkFrame& Frame() const { return FFrame; }
    void SetFrame(const TzkFrame& v) { FFrame.Assign(v); }
    /// Render mode and rise of the text calls that follow.
    TzkTextEffects& TextEffects() { return FTextEffects; }
    const TzkTextEffects& TextEffects() const { return FTextEffects; }
    void SetTextEffects(const TzkTextEffects& v) { FTextEffects.Assign(v); }
    /// The paragraph settings (NativeFactor: the unit factor, so its getters and setters
    /// speak the measurement unit).
    TzkTextFormatting& TextFormatting() { return FTextFormatting; }
    const TzkTextFormatting& TextFormatting() const { return FTextFormatting; }
    /// Copies `v`'s values into the engine's formatting and reads its four distances, as
    /// `v` stores them, in the measurement unit (they are multiplied by
    /// NativeConversionFactor). `v` itself is neither kept nor changed.
    void SetTextFormatting(const TzkTextFormatting& v);

    /// The shared settings this engine follows, or nullptr. Setting leaves the old ones and
    /// joins the new ones, which copy their settings into this engine.
    TzkDocSettings* Settings() const { return FSettings; }
    void SetSettings(TzkDocSettings* settings);

    /// Optional modal settings dialog used by BeginDoc when ShowSetupDialog is on; when
    /// none is assigned BeginDoc calls ShowSetupModal.
    const TzkSetupDialog& SetupDialog() const { return FSetupDialog; }
    void SetSetupDialog(TzkSetupDialog d) { FSetupDialog = std::move(d); }

    TzkCapabilities Capabilities() const { return FCapabilities; }
    TzkItemsToRender ItemsToRender() const { return FItemsToRender; }
    void SetItemsToRender(TzkItemsToRender v) { FItemsToRender = v; }
    /// Page filter: empty = all pages; else entries separated by commas or spaces, each a
    /// page number or a range low-high.
    const std::string& PagesToRender() const { return FPagesToRender; }
    void SetPagesToRender(const std::string& v) { FPagesToRender = v; }
    bool AutoPaginate() const { return FAutoPaginate; }
    void SetAutoPaginate(bool v) { FAutoPaginate = v; }
    /// Request to abandon the document at the next NewPage or at EndDoc. Cleared when a
    /// document begins or ends.
    bool AbortCreation() const { return FAbortCreation; }
    void SetAbortCreation(bool v) { FAbortCreation = v; }

    // --- output target -----------------------------------------------------------------------

    /// Output base name (UTF-8 path). A set while no document is started stores the value
    /// without its extension when that extension is "." + FileExtension (any case); a set
    /// while started is ignored.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& name);
    /// Extension without the dot ("pdf").
    const std::string& FileExtension() const { return FFileExtension; }
    void SetFileExtension(const std::string& e) { FFileExtension = e; }
    const std::string& FileDescription() const { return FFileDescription; }
    void SetFileDescription(const std::string& d) { FFileDescription = d; }
    /// Output stream used when OutputToUserStream is on (not owned); a set while started is
    /// ignored.
    TStream* UserStream() const { return FUserStream; }
    void SetUserStream(TStream* s);

    /// Creates the output file `name` for writing, for the current document, and records
    /// the name in EngineFileNames. The bytes go to a private file beside `name` that
    /// replaces `name` only when the document has been finished, so a failed or abandoned
    /// document never leaves a half-written file and never destroys an existing one. The
    /// output engine must Close() the stream in Finish. On failure: EngineStatus esError,
    /// CancelCreate, then EFileCreateError.
    std::unique_ptr<TFileStream> CreateFile(const std::string& name);
    /// Abandons the started document: CancelOutput, deletes the files created for it,
    /// finalises. EngineStatus is left as it is. Called from an event while a page is being
    /// output or the document ended, it sets AbortCreation instead.
    void CancelCreate();
    /// Names of the files created for the current document (cleared when it ends).
    std::vector<std::string> EngineFileNames() const;

    // --- image calls (zkCstDocEng_images.cpp) -------------------------------------------------

    /// Each does nothing unless a document is started, Capabilities contain ckImage and
    /// ItemsToRender contains irImage.
    /// The graphic at its natural size with its top-left corner at (x, y).
    virtual void DrawImage(double x, double y, const TGraphic& graphic);
    /// The graphic into `rect`, sized by ImageSettings.
    virtual void DrawImage(const TzkRect& rect, const TGraphic& graphic);
    /// Resource `index` (from AddImageAsResource) into `rect`.
    virtual void DrawImage(const TzkRect& rect, int index);
    /// JPEG bytes from the start of `stream`, embedded unchanged. Width, height and colour
    /// space are taken from the JPEG's frame header (the pixel size given is not needed);
    /// bytes that are not an 8-bit baseline or progressive JPEG raise ExInvalidImageFormat.
    virtual void DrawJPEGDirect(const TzkRect& rect, int pixelWidth, int pixelHeight,
                                TStream& stream);
    /// The graphic's own saved bytes, embedded unchanged (a TJPEGImage's JPEG data).
    virtual void DrawJPEGDirect(const TzkRect& rect, const TGraphic& graphic);
    /// Group 4 fax data (ITU-T T.6, as a TIFF strip holds it) from the start of `stream`,
    /// embedded unchanged as a `pixelWidth` x `pixelHeight` two-colour image. `blackIs1`: the
    /// data's 1 bits are black (a TIFF frame whose photometric is min-is-black); otherwise
    /// its 0 bits are. The data is not decoded here; a size below 1 x 1 or no data raises
    /// ExInvalidImageFormat.
    virtual void DrawCCITTDirect(const TzkRect& rect, int pixelWidth, int pixelHeight,
                                 TStream& stream, bool blackIs1);
    /// An image the caller has encoded already (samples with or without Flate, JPEG or
    /// Group 4 data, in a colour space of its own; zkImageItems.h), embedded unchanged. Its
    /// data is taken over, not copied. A size below 1 x 1, no data or a description that
    /// does not fit the data's length (where it can be told) raises ExInvalidImageFormat.
    virtual void DrawImageDirect(const TzkRect& rect, TzkDirectImage image);
    /// Copies the graphic into the resource list and returns its index (-1 when no document
    /// is started or ckImage is missing). Also sets UseImagesAsResources := aResource. A
    /// graphic that cannot be copied gives EUnsupportedGraphics (raised, or handed to
    /// OnErrorMessage and -1 returned).
    virtual int AddImageAsResource(const TGraphic& graphic, bool aResource);
    virtual int AddImageAsResource(const TGraphic& graphic) {
        return AddImageAsResource(graphic, true);
    }
    /// The graphic of resource `index`; nullptr outside the list, for an emptied entry and
    /// for a JPEG-direct entry.
    const TGraphic* GetGraphicResource(int index) const;
    /// Renders `item` into a new bitmap for the output engine (sizes follow the sizing
    /// rules and the engine's ckImageStretch / ckImageFrame). An emptied resource renders as
    /// a 0 x 0 image. Sizes are checked against TBitmap::MaxPixels() before allocation.
    std::unique_ptr<TBitmap> GetImageAsBitmap(const TzkImageItem& item) const;
    /// `bitmap` as JPEG at `quality` (always JPEG, whatever `isJPEG` says). A bitmap one
    /// pixel high is first made two rows high. The stream is positioned at its end.
    std::unique_ptr<TMemoryStream> GetBitmapAsJPGGIFStream(TBitmap& bitmap, bool isJPEG,
                                                           int quality) const;
    /// Whether the engine takes `format`; when not, `message` says why. Base engine: all.
    virtual bool CheckOutputImageFormat(TzkOutputImageFormat format, std::string& message);

    // --- item model --------------------------------------------------------------------------

    /// The page item at 0-based `index`; nullptr outside the list and for a page already
    /// processed and released.
    TzkPageItem* GetPages(int index) const;
    /// Settings copy of the current page, or nullptr when there is none.
    const TzkPageSettings* CurrentPageSettings() const;
    /// Appends `item` to the current page or the open band; returns it, or nullptr (and the
    /// item is freed) when no document is started.
    TzkDocumentItem* AddDocumentItem(std::unique_ptr<TzkDocumentItem> item);
    /// BandRect.Left <= x < BandRect.Right and BandRect.Top <= y < BandRect.Bottom.
    bool IsDocumentItemInRange(double x, double y) const;
    /// The page filter for page `pageNo`. EConvertError for an entry that is not a number.
    bool IsPageInRange(int pageNo) const;
    /// The current page's free drawing surface, or nullptr when no document is started.
    /// What is drawn on it (in native units, from the band's top-left corner) becomes items
    /// of the page when the page ends.
    TMetafileCanvas* Canvas() const { return FCanvas.get(); }

    // --- rich text (zkCstDocEng_richtext.cpp) ---------------------------------------------------

    /// Lays the characters startPos .. endPos of `richText` (endPos < 0: to its end; a
    /// paragraph's end counts as one character) out in the rectangle (measurement unit) on
    /// the page's drawing surface: fonts, sizes, styles and colours of its runs, alignment,
    /// indents and spacing of its paragraphs, words wrapped to the width. The rectangle is
    /// first filled with `backgroundColor` unless that is white. What does not fit continues
    /// in the same rectangle of new pages (NewPage). Only while a document is started; returns
    /// the position after the last character laid out.
    virtual int DrawRichText(const TzkRichText& richText, double aLeft, double aTop, double aRight,
                             double aBottom, int startPos, int endPos, TColor backgroundColor);
    /// Reads the RTF file `filePath` (or the stream from its position) and lays it out as
    /// DrawRichText does. Data that is not RTF raises ERichTextError (engine/zkRichText.h).
    virtual int ExportRichText(const std::string& filePath, double aLeft, double aTop,
                               double aRight, double aBottom, int startPos, int endPos,
                               TColor backgroundColor);
    virtual int ExportRichText(TStream& stream, double aLeft, double aTop, double aRight,
                               double aBottom, int startPos, int endPos, TColor backgroundColor);

    // --- metafiles (zkCstDocEng_metafile.cpp) --------------------------------------------------

    /// Each does nothing unless a document is started. The metafile's records are translated
    /// into items of the current page or band (TzkMetafileProcessor), its device pixels taken
    /// as native units.
    /// At the band's top-left corner.
    virtual void PlayMetafile(const TMetafile& metafile);
    /// With its origin at (x, y) (measurement unit) from the band's top-left corner.
    virtual void PlayMetafile(double x, double y, const TMetafile& metafile);
    /// Stretched into `destRect` (measurement unit) on the page's drawing surface; it is
    /// translated with the surface when the page ends.
    virtual void PlayMetafile(const TzkRect& destRect, const TMetafile& metafile);

    // --- shape calls (zkCstDocEng_shapes.cpp) -------------------------------------------------

    /// Each records one shape item on the current page or band, unless no document is
    /// started, Capabilities lack ckShape or ItemsToRender lacks irShape. Positions are in the
    /// measurement unit; they are converted with NativeXPos / NativeYPos and moved by the
    /// band's top-left corner. The engine's Pen is copied into the item, and its Brush when
    /// isFill is true. A shape outside the band is still recorded.
    virtual void Line(double x1, double y1, double x2, double y2);
    virtual void Rectangle(double x1, double y1, double x2, double y2, bool isFill);
    /// (x3, y3) is the width and height of the corner ellipse.
    virtual void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                           bool isFill);
    virtual void Ellipse(double x1, double y1, double x2, double y2, bool isFill);
    /// The points 0 .. lastIndex of `points`. EInvalidPointIndex when lastIndex lies beyond
    /// the array or is below -1 (-1 records a shape without points, which is never drawn).
    virtual void Polygon(std::span<const TzkPoint> points, int lastIndex, bool isFill);
    virtual void PolyLine(std::span<const TzkPoint> points, int lastIndex);
    /// (x1, y1)-(x2, y2) bound the ellipse; (x3, y3) and (x4, y4) give the start and end
    /// directions. The arc runs counter-clockwise (as seen on the page) from start to end.
    virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4);
    virtual void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, bool isFill);
    virtual void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4, bool isFill);
    /// A start point, then three points for each cubic curve.
    virtual void PolyBezier(std::span<const TzkPoint> points, int lastIndex);

    /// The shape dispatch, used when a shape item is replayed: sets the current pen join and
    /// cap from the item, then calls the hook of its type (an item without points is
    /// skipped).
    void DispatchShapeItem(TzkShapeItem& item);
    /// A poly-shape whose first shape is a polygon or poly-line goes to EncodePolyPolyline;
    /// any other is skipped.
    void DispatchPolyShapeItem(TzkPolyShapeItem& item);

    // --- text calls (zkCstDocEng_text.cpp; paragraphs in _paragraphs, markup in _markup) ----
    // Each does nothing unless a document is started, Capabilities contain ckText and
    // ItemsToRender contains irText. Positions are in the measurement unit and move with
    // the band's top-left corner; the band's right edge is an anchor too (right-aligned text
    // ends there). A text item anchored outside the band is recorded clipped to the band and
    // reported through ETextOutsideBand (handed to OnErrorMessage, never raised); a text box
    // whose top-left corner lies outside the band is not recorded. Items take copies of the
    // engine's font, brush and text effects.

    /// One text item with `text` as its line 0 (placeholders are replaced when it is
    /// output), the rotation, the text alignment and BiDiMode.
    virtual void TextOut(double x, double y, const std::u16string& text);
    /// The UTF-8 forms of the text calls take `std::string_view` bytes, convert them strictly
    /// (EInvalidUtf8 naming the call for bytes that are not UTF-8) and call the UTF-16 form.
    void TextOut(double x, double y, std::string_view text) {
        TextOut(x, y, Utf8Argument(text, "TextOut"));
    }
    /// Adds `text` to the open paragraph (wrapped, placeholders without page information
    /// replaced). Lines that do not fit go to continuation items for the following pages;
    /// an item that starts at the band top keeps at least one line, however tall.
    /// Returns the height still free in the paragraph's last item in the measurement unit
    /// (below 0: a single line overflows its band), or -1 when the paragraph overflows in a
    /// header, footer, watermark or stamp band (such a band does not continue on another
    /// page: its lines stay in the item). Without an open paragraph: nothing, 0.
    virtual double TextOut(const std::u16string& text);
    double TextOut(std::string_view text) { return TextOut(Utf8Argument(text, "TextOut")); }
    /// One item per character, going down (topDown) or up along the rotation.
    virtual void TextOutV(double x, double y, const std::u16string& text, bool topDown);
    void TextOutV(double x, double y, std::string_view text, bool topDown) {
        TextOutV(x, y, Utf8Argument(text, "TextOutV"), topDown);
    }
    /// TextOut clipped to `rect` (not moved with the band; BiDiMode is not taken).
    virtual void TextRect(const TzkRect& rect, double x, double y, const std::u16string& text);
    void TextRect(const TzkRect& rect, double x, double y, std::string_view text) {
        TextRect(rect, x, y, Utf8Argument(text, "TextRect"));
    }
    /// A text box in `textRect` (cut at the band's right and bottom edge), with the engine's
    /// pen and frame: the text (placeholders without page information replaced) is wrapped
    /// to the box width less the frame's left and right margins.
    virtual void TextBox(const TzkRect& textRect, const std::u16string& text,
                         TzkHAlignment hAlignment, TzkVAlignment vAlignment);
    void TextBox(const TzkRect& textRect, std::string_view text, TzkHAlignment hAlignment,
                 TzkVAlignment vAlignment) {
        TextBox(textRect, Utf8Argument(text, "TextBox"), hAlignment, vAlignment);
    }
    /// Text with the tags <B> <U> <I> <S> (and </B> ...) switching bold, underline, italic and
    /// strike-out: one item per run, placed one after the other. "//", "/<" and "/>" are a
    /// literal "/", "<", ">"; a "/" before anything else is dropped, as are other tags and a
    /// lone ">". Styles switched on here are off again at the end.
    virtual void HTMLTextOut(double x, double y, const std::u16string& htmlStr);
    void HTMLTextOut(double x, double y, std::string_view htmlStr) {
        HTMLTextOut(x, y, Utf8Argument(htmlStr, "HTMLTextOut"));
    }
    /// Opens a flowing paragraph at CurrentOffsetY + BeforeSpace below the band top (on a
    /// later page when that lies outside the band).
    virtual void BeginPara();
    /// Closes it: the paragraph goes on the page and CurrentOffsetY moves below it; with
    /// AutoPaginate each continuation item goes on a new page of its own, without it they
    /// are dropped.
    virtual void EndPara();
    bool IsParagraphOpen() const;
    /// Vertical position of the next paragraph below the band top (native units).
    double CurrentOffsetY() const;

    /// Degrees counter-clockwise for later text; stored modulo 360 (-30 stays -30).
    virtual void SetTextRotation(std::int32_t angle);
    std::int32_t TextRotation() const { return FTextRotation; }
    void SetTextAlignment(TzkHAlignment a) { FTextAlignment = a; }
    TzkHAlignment TextAlignment() const { return FTextAlignment; }
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode m) { FBiDiMode = m; }

    // --- placeholders, hyperlinks, reordering (zkCstDocEng_text.cpp) ------------------------

    /// With CalculateVariables on: "<%Pg#%>" and "<%PgCnt%>" (only with `replacePageInfo`),
    /// "<%ShortDate%>", "<%ShortTime%>", "<%LongDate%>", "<%LongTime%>" (now, in the user's
    /// locale), "<%Author%>", "<%Creator%>", "<%Subject%>", "<%Title%>" (DocInfo), in any
    /// case; then, when OnCalcVariables is assigned, every other "<%Name%>".
    virtual std::u16string ReplacePlaceHolders(const std::u16string& text, bool replacePageInfo);
    /// "<%Pg#%>" by the current page number and "<%PgCnt%>" by PageCount, in any case.
    virtual std::u16string ReplacePageInfo(const std::u16string& text);
    /// ReplacePlaceHolders with page information, but "<%PgCnt%>" kept where CalculateVariables
    /// is on; `showsPageCount` tells whether it was kept.
    std::u16string ReplacePlaceHoldersButPageCount(const std::u16string& text,
                                                   bool& showsPageCount);
    /// "<%PgCnt%>" (any case) by PageCount: for a line whose count was left for the end.
    std::u16string ReplacePageCount(const std::u16string& text) const;
    /// The document's page count may still grow: pages are output one by one and EndDoc has
    /// not begun. A page output meanwhile cannot show the final count itself.
    bool IsPageCountPending() const { return !FPageCountFinal; }
    /// The next hyperlink (an address beginning "www.", "http://", "https://", "ftp://" or
    /// "mailto:", an e-mail address, a file path) in `text` at or after the 0-based
    /// `startPos`; moves `startPos` to its first character. The link that begins first wins;
    /// it ends at a space, a comma or a character no URI holds, without the sentence's
    /// closing punctuation (a final ". : ; ! ? '", a bracket it did not open). Returns the
    /// empty string (startPos unchanged) when there is none. Any startPos is safe.
    std::u16string GetHyperLinkText(const std::u16string& text, int& startPos) const;
    /// Visual order of a right-to-left text, to be read left to right.
    virtual std::u16string R2LString(const std::u16string& text) const;

    /// Called for each user placeholder while ReplacePlaceHolders runs.
    TzkOnCalcVariablesEvent OnCalcVariables;

    // --- measuring (zkCstDocEng_text.cpp, wrapping in zkCstDocEng_wrap.cpp) -------------------

    /// Extent in pixels of `text` in `font`, as shown: an empty text is 1 wide and as high
    /// as a space; a terminal CR LF is not measured. Text that Windows-1252 cannot hold is
    /// measured as it is (UTF-16), like all other text.
    TSize TextSize(std::u16string_view text, const TFont& font) const;
    /// Extent in pixels of the UTF-16 text as it is.
    TSize TextSizeW(std::u16string_view text, const TFont& font) const;
    /// Extent in pixels of `text` (no line break in it) as the output engine shows it in
    /// `font`. Every measure of the text layout (TextSize, TextSizeW, wrapping, centring,
    /// justifying) comes from here. The base engine measures in the font's own face
    /// (GetTextExtentPoint32W); an output engine that draws characters in other faces or
    /// shapes them measures the faces and glyphs it draws.
    virtual TSize ShownTextExtent(std::u16string_view text, const TFont& font) const;
    /// Whether `text` is shown in its font's own widths, those of the font service, so that
    /// the extents of its parts add up to its extent (wrapping then measures a line word by
    /// word, else whole). The base engine shows all text so.
    virtual bool IsShownInFontWidths(std::u16string_view text, const TFont& font) const;
    /// ShownTextExtent and IsShownInFontWidths of texts in `font` that are parts of `text`
    /// (the words of a paragraph), made once for them all. The base engine's call the two
    /// functions; an output engine that overrides them may look its font up once here, and
    /// leave InFontWidths empty when every part of `text` is shown in the font's widths.
    struct TzkShownTextMeasure {
        std::function<int(std::u16string_view)> Width; ///< ShownTextExtent(...).cx
        std::function<bool(std::u16string_view)> InFontWidths;
    };
    virtual TzkShownTextMeasure ShownTextMeasure(const TFont& font, std::u16string_view text) const;
    /// `text` justified to `width` pixels as GetJustifiedText does, measured as shown.
    std::u16string JustifiedText(std::u16string_view text, const TFont& font, double width) const;
    /// Width and height of `text` in the engine's Font, in the measurement unit (an empty text
    /// is 0 wide).
    double TextWidth(const std::u16string& text) const;
    double TextHeight(const std::u16string& text) const;
    /// Height of a line of text in `font`: that of "W", and at least one pixel (a font of
    /// size 0 still moves the next line down).
    double LineHeight(const TFont& font) const;
    /// Wraps `text` into `lines` at word ends (see WrapText in zkDocUtils.h): the first line
    /// has `firstLineWidth` pixels, the others `width`; a last line already in `lines` is
    /// continued. Returns `width` rounded (halves to even). With `autoResize` nothing is
    /// wrapped: `lines` becomes the whole text as one line and the result is the width the
    /// text needs (its width with a space after it, plus twice the Pen's width). A `width`
    /// of 0 or below leaves `lines` as they are.
    int WrapTextIntoLines(const std::u16string& text, double width, double firstLineWidth,
                          TWideStrings& lines, bool autoResize, const TFont& font);
    /// The same for UTF-8 text and lines (bytes that are not UTF-8 are read as Windows-1252).
    int WrapTextIntoLines(const std::string& text, double width, double firstLineWidth,
                          std::vector<std::string>& lines, bool autoResize, const TFont& font);
    /// Join and cap of the shape being replayed.
    TzkPenJoinStyle CurrentPenJoin() const { return FPenJoin; }
    TzkPenCapStyle CurrentPenCap() const { return FPenCap; }

    // --- tables (zkCstDocEng_tables.cpp) -------------------------------------------------------
    // Each does nothing (or returns nullptr / -1) unless a document is started; the row and
    // cell calls also need an open table. Rows are laid out as they are completed: a row that
    // does not fit below the rows before it goes to the top of the next page (a new page is
    // begun), so the page a table leaves can be output at once. With AutoPaginate off, or for
    // a table in a header, footer, watermark or stamp band, such rows are left out and
    // EndTable reports how many through ETableRowsLeftOut (raised, or handed to
    // OnErrorMessage).

    /// Opens a table of `noColumns` columns with its top-left corner at (x, y) (moved with the
    /// band) and returns its columns, each ColumnWidth wide. nullptr when (x, y) lies outside
    /// the band or `noColumns` is below 1; a table still open is ended first.
    virtual std::vector<TzkColumn>* BeginTable(double x, double y, int noColumns);
    /// Adds a row of `height` (the measurement unit; cut to the usable page height) and
    /// returns the room left below it on its page, in the measurement unit; -1 / factor when
    /// no table is open.
    virtual double NewRow(double height);
    /// The same with the settings' RowHeight.
    virtual double NewRow();
    /// Places the last row and closes the table; the flow offset moves below it.
    virtual void EndTable();
    /// Text in column `columnNo` of the current row (placeholders without page information
    /// replaced), wrapped to the column's width less the margins; the row grows to hold it.
    virtual void TextOut(int columnNo, const std::u16string& text);
    void TextOut(int columnNo, std::string_view text) {
        TextOut(columnNo, Utf8Argument(text, "TextOut"));
    }
    /// A picture in column `columnNo` of the current row, sized to the column.
    virtual void DrawImage(int columnNo, double width, double height, const TGraphic& graphic);
    /// Native height of the title row (when enabled) and of rows 0 .. RowCount.
    double CalculateRowHeight() const;
    bool IsTableStarted() const;
    /// The open table's column `index`, or nullptr.
    TzkColumn* GetColumns(int index);
    void SetColumns(int index, const TzkColumn& column);
    /// The open table's cell items of row `index`, or nullptr.
    TzkDocumentItemList* GetRowItemsList(int index);
    void SetRowItemsList(int index, TzkDocumentItemList items);
    /// The settings of the tables to come. Setting takes the given object's stored lengths
    /// in the measurement unit (they are multiplied by NativeConversionFactor).
    TzkTableSettings& TableSettings() { return FTableSettings; }
    const TzkTableSettings& TableSettings() const { return FTableSettings; }
    void SetTableSettings(const TzkTableSettings& v);
    /// Called for each cell before it is drawn.
    TzkOnCellDrawEvent OnCellDraw;

    // --- output hooks (empty in the base engine unless stated) ---------------------------------

    /// Before the items of an output page.
    virtual void BeginPage() {}
    /// After the items of an output page.
    virtual void EndPage() {}
    /// Once from BeginDoc, after page 1 has begun: open the output.
    virtual void Start() {}
    /// Once from EndDoc, after the last page: complete and close the output.
    virtual void Finish() {}
    /// The document is abandoned (AbortCreation, or an error after BeginDoc began it): drop
    /// the open output and per-document state without writing more. Also called when Start
    /// did not run or failed half way. Must not raise.
    virtual void CancelOutput() {}

    virtual void EncodeImage(TzkImageItem& item);
    virtual void EncodeImageStream(TzkImageStream& item);
    virtual void EncodeCCITTStream(TzkCCITTStream& item);
    virtual void EncodeDirectImage(TzkDirectImageItem& item);
    /// Items of a kind without a hook of its own.
    virtual void EncodeCustomItem(TzkDocumentItem& item);
    virtual void EncodeClipRect(TzkClipItem& item);
    virtual void EncodePathItem(TzkPathItem& item);
    virtual void EncodePolyPolygon(TzkPolyPolygonItem& item);
    virtual void EncodeEOF(TzkEOFItem& item);
    virtual void EncodePolyDraw(TzkPolyDrawItem& item);

    /// Shape hooks; `brush` is nullptr for an unfilled shape.
    virtual void EncodeLine(double x1, double y1, double x2, double y2, const TPen& pen);
    virtual void EncodeRect(double x1, double y1, double x2, double y2, const TPen& pen,
                            const TBrush* brush);
    virtual void EncodeRoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                                 const TPen& pen, const TBrush* brush);
    virtual void EncodeEllipse(double x1, double y1, double x2, double y2, const TPen& pen,
                               const TBrush* brush);
    virtual void EncodePolyLine(std::span<const TzkPoint> points, bool isClosed, const TPen& pen,
                                const TBrush* brush);
    virtual void EncodePolyPolyline(TzkPolyShapeItem& item, bool isPolygon);
    virtual void EncodeArc(double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4, const TPen& pen);
    virtual void EncodePie(double x1, double y1, double x2, double y2, double x3, double y3,
                           double x4, double y4, const TPen& pen, const TBrush* brush);
    virtual void EncodeChord(double x1, double y1, double x2, double y2, double x3, double y3,
                             double x4, double y4, const TPen& pen, const TBrush* brush);
    virtual void EncodePolyBezier(std::span<const TzkPoint> points, const TPen& pen);
    virtual void EncodeShapeBitmap(double x, double y, TBitmap& bitmap);
    /// Once per output page right after BeginPage: the sides of PageBorder that are set,
    /// through EncodeLine (left, right, top, bottom), on the page's margins.
    virtual void EncodePageBorder();
    /// Text hooks. The base EncodeText writes nothing; the base EncodeTextBox draws the box
    /// (edges through EncodeLine, the brush through EncodeRect) and lays its lines out with
    /// LayoutTextRect; the base EncodeParagraph places each line (alignment, indents, line
    /// spacing) and hands it to EncodeText through DispatchTextItem.
    virtual void EncodeText(TzkTextItem& item);
    virtual void EncodeTextBox(TzkTextBoxItem& item);
    virtual void EncodeParagraph(TzkParagraphItem& item);
    /// Draws the rows of `item`'s DrawingSlot: each cell's background, frame sides and first
    /// item, through EncodeRect, EncodeLine, the text layout and EncodeImage.
    virtual void EncodeTable(TzkTableItem& item);

    /// Hands a single-line text item to EncodeText with its line 0 placeholders (page
    /// information included) replaced; the item's own text is put back afterwards. While
    /// the page count is pending, a line that shows "<%PgCnt%>" goes to EncodePageCountText
    /// with every other placeholder replaced.
    void DispatchTextItem(TzkTextItem& item);
    /// A text item whose line 0 still shows "<%PgCnt%>" while the count is pending. An
    /// engine that can draw it when the document ends (ReplacePageCount then gives the line)
    /// takes a copy and returns true; the base returns false and the line shows the count
    /// so far.
    virtual bool EncodePageCountText(TzkTextItem& item);
    /// Lays the lines of `item` out in the rectangle at (item X, item Y) of `maxWidth` x
    /// `maxHeight` less `margin` (native units), as many lines as fit, and hands each as a
    /// single-line item to DispatchTextItem, clipped as `item` is. haJustify stretches every
    /// line but the last. `readingOrders` gives the reading order of each line
    /// (LineReadingOrders); a line without an entry reads left to right.
    void LayoutTextRect(const TzkTextItem& item, TzkHAlignment hAlign, TzkVAlignment vAlign,
                        double maxWidth, double maxHeight, const TzkRect& margin,
                        const std::vector<TBiDiMode>& readingOrders = {});

    // --- events ------------------------------------------------------------------------------

    TzkNotifyEvent OnBeforeBeginDoc, OnAfterBeginDoc, OnBeforeEndDoc, OnAfterEndDoc;
    TzkNotifyEvent OnBeforeBeginPage, OnAfterBeginPage, OnBeforeEndPage, OnAfterEndPage;
    /// When assigned, receives the recoverable errors (EInvalidPageNumber,
    /// EInvalidEngineState, EUnsupportedGraphics, ETableRowsLeftOut) and the failing call
    /// does nothing; also the warnings of calls that did their work otherwise than asked
    /// (ETextOutsideBand, ETableCellTooNarrow), which are not raised when it is not assigned.
    TzkErrorMessageEvent OnErrorMessage;

protected:
    /// The preferences object of this engine kind (TzkPreferences here).
    virtual std::unique_ptr<TzkPreferences> CreatePreferences() const;
    /// Shown by BeginDoc when ShowSetupDialog is on and no SetupDialog is assigned; returns
    /// true when accepted. The base engine accepts without showing anything.
    virtual bool ShowSetupModal() { return true; }
    /// Turns a metafile into items of the current list (TzkMetafileProcessor, text pieces at
    /// the current position combined), at the native offset (ax, ay) from the band's top-left
    /// corner. An engine without ckInputRes whose input resolution is not CPixelsPerInch first
    /// plays the metafile into a new one of the page's size and translates that.
    virtual void ProcessMetafile(const TMetafile& metafile, double ax, double ay);

    void SetCapabilities(TzkCapabilities c) { FCapabilities = c; }
    /// Join and cap of the shape being replayed (set by DispatchShapeItem).
    TzkPenJoinStyle FPenJoin = TzkPenJoinStyle::pjsNone;
    TzkPenCapStyle FPenCap = TzkPenCapStyle::pcsNone;
    /// Sets the band type and, while started, recomputes BandRect.
    void SetBandType(TzkBandType t);
    /// Hands `error` to OnErrorMessage when assigned; raises it otherwise.
    template <typename E> void ReportError(const E& error) {
        if (OnErrorMessage) {
            OnErrorMessage(*this, error);
            return;
        }
        throw error;
    }
    /// Hands `warning` to OnErrorMessage when assigned; nothing otherwise (the call it comes
    /// from has done its work).
    void ReportWarning(const Exception& warning) {
        if (OnErrorMessage) {
            OnErrorMessage(*this, warning);
        }
    }
    /// Replays the items of `list` in insertion order.
    void ReplayItems(TzkDocumentItemList& list);
    /// True when text calls are recorded now.
    bool CanDrawText() const;
    /// Records a text item at native (x, y) (band offset applied) with copies of the text
    /// state; anchored outside the band (its right edge included in it), the item is clipped
    /// to the band and reported (ETextOutsideBand).
    TzkTextItem* AddTextItem(double x, double y, const std::u16string& text, bool withBiDiMode);
    /// A layout line as it is handed to EncodeText: without its terminal CR LF, and without
    /// trailing spaces when it is aligned right, centred or justified.
    static std::u16string AlignedLineText(const std::u16string& line, TzkHAlignment alignment);
    /// The reading order of each of `lines` of a paragraph or text box made with `mode`:
    /// `mode` itself for the right-to-left modes; for bdLeftToRight, the default, the
    /// direction of the first strong character of the paragraph a line belongs to (the lines
    /// up to one that ends in CR LF), bdRightToLeft when it is right to left.
    static std::vector<TBiDiMode> LineReadingOrders(const TWideStrings& lines, TBiDiMode mode);
    /// Places a right-to-left line (`order` a right-to-left mode) in the room of `lineWidth`
    /// from `left`: sets `line`'s X, alignment, reading order and text. bdRightToLeft mirrors
    /// the alignment (haLeft and haGeneral start at the right, haRight ends at the left, the
    /// unstretched last line of haJustify starts at the right); the other modes keep it.
    /// `stretch`: a haJustify line that is stretched to the full width.
    void PlaceRightToLeftLine(TzkTextItem& line, std::u16string text, const TFont& font,
                              double left, double lineWidth, TzkHAlignment alignment,
                              TBiDiMode order, bool stretch) const;
    /// The current page's item, or nullptr.
    TzkPageItem* CurrentPageItem() const;
    /// The band item of `type` (nullptr for btContent or when no document is started).
    TzkBandItem* BandItem(TzkBandType type) const;

    /// Image resources of the document (owned); see TzkImageResource.
    std::vector<TzkImageResource> FImageResourceList;
    /// Frees every entry (entries stay, empty).
    void FreeImageResourceList();
    /// Forgets the JPEG-direct stream entries (their items own the streams).
    void FreeJpegImageResource();
    /// The per-page release: frees every entry except those that an image item of the
    /// header, footer, watermark or stamp band still shows on the pages to come.
    void FreePageImageResources();
    /// Makes an image item for resource `index` in native rectangle `r` (band offset not yet
    /// applied); nothing when the index is invalid or the anchor is outside the band.
    void CreateImageItem(TzkRect r, int index);
    /// True when image calls are recorded now.
    bool CanDrawImages() const;
    /// Places a direct-stream item (its stream and pixel size already set) in `rect`, lists
    /// its stream as a resource and records it.
    void AddDirectStreamItem(std::unique_ptr<TzkImageStream> item, const TzkRect& rect);

private:
    friend class TzkDocSettings;
    friend class TzkMetafileProcessor; // adds items and image resources as it translates
    struct TzkCreatedFile {
        std::string Name;     ///< the name the caller asked for
        std::string TempName; ///< where the bytes are written until the document is done
        bool Committed = false;
        /// A second link to the file the commit replaced, kept until the document is
        /// finalised, so that an abort requested after the commit can put it back.
        std::string Backup = {};
    };

    void InitialiseDocument();
    void ProcessPage();
    void ReplayBand(TzkBandType type, TzkCapabilityKind onlyFirstPage);
    /// Ends the canvas and turns its metafile into items of `page`.
    void FlushCanvas(TzkPageItem& page);
    /// A new, empty surface with the current page's size.
    void NewSurface();
    void Finalise();
    /// A paragraph item at the band's left and native `y`, with copies of the text state;
    /// a continuation has no first-line indent.
    std::unique_ptr<TzkParagraphItem> NewParagraphItem(double y, bool continuation);
    /// Height the lines of `item` take.
    double ParagraphLinesHeight(const TzkParagraphItem& item) const;
    void WrapParagraphText(TzkParagraphItem& item, const std::u16string& text);
    /// Places the open table's rows up to `lastRow` into slots, beginning pages as needed.
    void PlaceTableRows(int lastRow);
    /// Height of the open table's title row as drawn (0 without a title).
    double TableTitleHeight(TzkTableItem& table);
    /// Wraps cell text into the empty `lines` as WrapTextIntoLines does (without resizing).
    /// When a character of it does not fit in `width` (the wrap would leave the rest out), it
    /// is wrapped to its widest character instead, so that every character is on a line, and
    /// true is returned: the cell is then drawn clipped, and reported.
    bool WrapCellText(const std::u16string& text, double width, TWideStrings& lines,
                      const TFont& font);
    /// Starts the table's next slot at native `y` and records it on the current page.
    void BeginTableSlot(TzkTableItem& table, double y, bool withTitle);
    /// Ends the document without output: CancelOutput, delete created files, finalise.
    void Abandon(TzkEngineStatus status);
    /// CancelCreate's work, for the engine's own use.
    void CancelDocument();
    void CommitFiles();
    void DeleteCreatedFiles(bool includeCommitted) noexcept;
    /// Deletes the backups CommitFiles kept (the document ends as it is).
    void DropBackups() noexcept;
    void RestoreState(const TzkEngineState& state);
    void RecomputeBandRect();
    void BeginBand(TzkBandType type);
    void EndBand(TzkBandType type);
    void ClearBand(TzkBandType type);
    void Fire(const TzkNotifyEvent& event) {
        if (event) {
            event(*this);
        }
    }

    // settings
    TzkUnitType FMeasurementUnit = TzkUnitType::muInches;
    double FNativeConversionFactor = 1.0;
    int FInputXRes = CPixelsPerInch, FInputYRes = CPixelsPerInch;
    TzkPageSettings FPage;
    mutable std::unique_ptr<TzkPreferences> FPreferences;
    TzkDocInfo FDocInfo;
    TzkBorder FPageBorder;
    TFont FFont, FDefaultFont;
    TPen FPen;
    TBrush FBrush;
    TColor FBackgroundColor = clWhite;
    TPicture FBackgroundImage;
    TzkBackgroundDisplayType FDisplayType = TzkBackgroundDisplayType::dtCenter;
    TzkImageSettings FImageSettings{this};
    TzkFrame FFrame{this};
    TzkTextEffects FTextEffects;
    TzkTextFormatting FTextFormatting;
    TzkTableSettings FTableSettings;
    std::int32_t FTextRotation = 0;
    TzkHAlignment FTextAlignment = TzkHAlignment::haLeft;
    TBiDiMode FBiDiMode = TBiDiMode::bdLeftToRight;
    TzkDocSettings* FSettings = nullptr;
    TzkSetupDialog FSetupDialog;
    TzkCapabilities FCapabilities{TzkCapabilityKind::ckText, TzkCapabilityKind::ckImage,
                                  TzkCapabilityKind::ckShape};
    TzkItemsToRender FItemsToRender{TzkItemsToRenderKind::irText, TzkItemsToRenderKind::irImage,
                                    TzkItemsToRenderKind::irShape};
    std::string FPagesToRender;
    bool FAutoPaginate = true;
    bool FAbortCreation = false;
    std::string FFileName, FFileExtension, FFileDescription;
    TStream* FUserStream = nullptr;

    // document state
    bool FIsDocumentStarted = false;
    /// ProcessAfterEachPage as it stood when the document began; rules the whole document.
    bool FProcessEachPage = false;
    /// EndDoc has begun (or pages are kept to the end): PageCount is the final count.
    bool FPageCountFinal = false;
    /// Lifecycle work in progress (a page being processed, EndDoc, the start of BeginDoc).
    /// Meanwhile BeginDoc, NewPage, EndDoc and SetWorkingPage called back from an event or a
    /// hook do nothing, and CancelCreate only requests the abort; otherwise such a call would
    /// free the page or document that is being worked on.
    int FBusy = 0;
    TzkEngineStatus FEngineStatus = TzkEngineStatus::esNone;
    std::vector<std::unique_ptr<TzkPageItem>> FPages;
    int FCurrentPage = 0, FPageCount = 0;
    TzkDocumentItemList* FCurrentDocumentItemList = nullptr;
    std::unique_ptr<TzkBandItem> FHeaderItem, FFooterItem, FWatermarkItem, FStampItem;
    TzkBandType FBandType = TzkBandType::btContent;
    TzkRect FBandRect;
    TzkReferencePoint FReferencePoint = TzkReferencePoint::rpBand;
    std::vector<std::unique_ptr<TzkEngineState>> FEngineStateList;
    int FDefaultState = -1;
    std::vector<TzkCreatedFile> FCreatedFiles;
    std::unique_ptr<TMetafile> FMetafile;
    std::unique_ptr<TMetafileCanvas> FCanvas;
    /// The flow offset, the open paragraph and the open table; never null. A document begins
    /// and ends with a fresh value.
    std::unique_ptr<TzkFlowState> FFlow;
};

} // namespace pressglint
