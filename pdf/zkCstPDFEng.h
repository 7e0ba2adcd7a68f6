#pragma once
/// \file
/// TzkCustomPDFEngine: the PDF writer core. An output engine of the document engine that
/// writes a PDF 1.4 file strictly front to back: the header in Start, each output page
/// (page dictionary, content stream, its length, the page's new image XObjects) in
/// BeginPage/EndPage, and the catalog, page tree, shared resources, procedure sets,
/// information dictionary, cross-reference section and trailer in Finish.
///
/// Object numbers 1 to 5 are the catalog, the page tree, the information dictionary, the
/// procedure sets and the resource dictionary that all pages share.

#include "engine/zkCstPlnEng.h"
#include "pdf/zkPDFCrypt3.h"
#include "pdf/zkPDFFont3.h"
#include "pdf/zkPDFImages.h"
#include "pdf/zkPDFObjWriter.h"
#include "pdf/zkPDFText.h"
#include "pdf/zkPDFThumbnails.h"
#include "pdf/zkPDFVector.h"
#include "pdf/zkPDFViewerPrefs.h"
#include "platform/os/LocalTime.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pressglint {

/// How TrueType fonts are embedded.
enum class TzkTTFontEmbedding : std::uint8_t { etfNone, etfFull, etfSubset };

/// How the writer codes the two-colour bitmaps of images whose output format is ifCCITT4.
enum class TzkBilevelCoding : std::uint8_t {
    bcGroup4, ///< CCITT Group 4 fax data, /CCITTFaxDecode
    bcJBIG2   ///< a lossless JBIG2 generic region, /JBIG2Decode (pdf/zkJBIG2.h)
};

/// A face whose licence (OS/2 fsType) forbids embedding serves text that needs its program
/// (glyph runs): the font is written without it, and readers may not show that text. Handed
/// to OnErrorMessage when assigned (never raised), once per font entry.
class EFontNotEmbedded : public Exception {
public:
    explicit EFontNotEmbedded(const std::string& fontName)
        : Exception("EFontNotEmbedded", "The licence of font " + fontName +
                                            " forbids embedding: text in it is written without "
                                            "the font program") {}
};

/// No installed face has a character of a text item: it is drawn as the .notdef glyph of the
/// font around it and still extracts as itself. Handed to OnErrorMessage when assigned (never
/// raised), once per character and document.
class ECharacterWithoutFace : public Exception {
public:
    ECharacterWithoutFace(char32_t c, const std::string& fontName)
        : Exception("ECharacterWithoutFace", "No installed font has character " + CodeName(c) +
                                                 ": it is drawn as the .notdef glyph of " +
                                                 fontName) {}

private:
    static std::string CodeName(char32_t c) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string hex;
        for (char32_t v = c; v != 0 || hex.size() < 4; v >>= 4) {
            hex.insert(hex.begin(), digits[v & 0xF]);
        }
        return "U+" + hex;
    }
};

/// The archival standard a document is written to: none, or PDF/A-1b (ISO 19005-1, level B).
enum class TzkPDFConformance : std::uint8_t { pcNone, pcPDFA1b };

/// A document asks for what its conformance forbids (encryption, an embedded file, a
/// JavaScript action, a page too small or too large, ...); the message names the rule. Raised
/// before anything of the offending part is written: a document that claims PDF/A is one.
PRESSGLINT_DECLARE_ERROR(EPDFConformance, EPDFWriterError);

/// Preferences of the PDF engine.
class TzkPDFPreferences : public TzkPlainSheetPreferences {
public:
    /// Copies the common preferences, and the PDF ones when `source` is of this kind.
    void Assign(const TzkPreferences& source) override;

    /// Default etfNone. Rules the simple (WinAnsi) fonts; the CID fonts of glyph runs are
    /// always embedded, as subsets unless etfFull (TzkPDFFont::ProgramToWrite).
    TzkTTFontEmbedding EmbedTrueTypeFonts() const { return FEmbedTrueTypeFonts; }
    void SetEmbedTrueTypeFonts(TzkTTFontEmbedding v) { FEmbedTrueTypeFonts = v; }
    /// Character spacing of text that came from metafiles (default true).
    bool ApplyEmfCharSpacing() const { return FApplyEmfCharSpacing; }
    void SetApplyEmfCharSpacing(bool v) { FApplyEmfCharSpacing = v; }
    /// Typographic shaping (default false): all text, Latin within Windows-1252 too, is shaped
    /// with the font's kerning and standard ligatures and written as glyphs of a CID font
    /// (Identity-H), each glyph where its shaped advances put it. Lines keep the widths of
    /// their shaped glyphs (no character spacing to the font service's measure). Off, text
    /// that needs no shaping is written in simple WinAnsi fonts and shaped text unkerned.
    bool TypographicShaping() const { return FTypographicShaping; }
    void SetTypographicShaping(bool v) { FTypographicShaping = v; }
    /// Default pcNone. pcPDFA1b writes PDF/A-1b: an XMP metadata stream that repeats the
    /// information dictionary, the sRGB output intent, the trailer's /ID, every font embedded
    /// (simple fonts as subsets under etfNone, the exclude list ignored); encryption, embedded
    /// files, JavaScript and the other forbidden actions raise EPDFConformance. Start reads it
    /// once, as it reads the encryption settings.
    TzkPDFConformance Conformance() const { return FConformance; }
    void SetConformance(TzkPDFConformance v) { FConformance = v; }

private:
    TzkTTFontEmbedding FEmbedTrueTypeFonts = TzkTTFontEmbedding::etfNone;
    TzkPDFConformance FConformance = TzkPDFConformance::pcNone;
    bool FApplyEmfCharSpacing = true;
    bool FTypographicShaping = false;
};

/// One written page.
struct TzkPageInfo {
    int ObjNo = 0;     ///< object number of the page dictionary
    double Width = 0;  ///< points
    double Height = 0; ///< points; 0: no height, no y flip
};

/// A pattern listed in the shared resources and written by Finish: its dictionary entries
/// (without /Length and /Filter) and its content stream.
struct TzkPDFPattern {
    std::string Name;
    int ObjNo = 0;
    std::string Dictionary;
    std::string Content;
};

/// The document's date for /CreationDate and /ModDate: "D:yyyymmddhhnnss" + "+" or "-" +
/// the UTC offset's hours "'" minutes "'" ("D:20240115143000+01'00'").
std::string FormatPDFDate(const TLocalDateTime& t);

/// The text after "/Producer" in every information dictionary.
inline constexpr char16_t CPDFProducer[] = u"Vantrell Pressglint V3.0.4.366";

/// A part of a text and the installed face that shows it (see FontForText).
struct TzkTextFacePart {
    /// The part's first UTF-16 unit in the text, and its length in units.
    int Start = 0;
    int Length = 0;
    /// The face's family name; empty when no installed face has the part's characters (they
    /// are drawn as missing-glyph boxes).
    std::u16string FaceName;
    bool operator==(const TzkTextFacePart&) const = default;
};

/// A text line drawn for a form XObject of its own (DrawTextForForm): its operators, the
/// resource numbers (/Fn) of the fonts they use, and where the line stands, in the units of
/// the content stream (the item's font size is its size there).
struct TzkDrawnText {
    std::string Operators;
    std::set<int> Fonts;
    /// The left end of the line, the baseline of its first run and the line's width.
    double Left = 0, Baseline = 0, Width = 0;
};

// The engine's state while it writes a document (pdf/zkCstPDFEng_state.h, internal).
struct TzkPDFDocumentState;
struct TzkPDFTextCache;
/// How a text is shown (TzkCustomPDFEngine::ShownText): its extent in pixels, and whether it
/// is in its font's own widths.
struct TzkShownText {
    TSize Size;
    bool InFontWidths = true;
};

class TzkCustomPDFEngine : public TzkCustomPlainSheetEngine, public TzkPDFObjectWriter {
public:
    TzkCustomPDFEngine();
    ~TzkCustomPDFEngine() override;

    /// The viewer preferences (owned). SetViewerPreferences replaces them by `v`, which the
    /// engine then owns; nullptr restores the defaults.
    TzkViewerPreferences& ViewerPreferences() { return *FViewerPreferences; }
    const TzkViewerPreferences& ViewerPreferences() const { return *FViewerPreferences; }
    void SetViewerPreferences(std::unique_ptr<TzkViewerPreferences> v);

    /// The encryption settings (owned). SetEncryption replaces them by `v`, which the engine
    /// then owns; nullptr restores the defaults. Start reads them once: a document is
    /// written to its end with the settings it started with.
    TzkPDFEncryptionSettings& Encryption() { return *FEncryption; }
    const TzkPDFEncryptionSettings& Encryption() const { return *FEncryption; }
    void SetEncryption(std::unique_ptr<TzkPDFEncryptionSettings> v);
    /// The security handler of the current document; nullptr when it is not encrypted.
    const TzkPDFEncryption* PDFEncrypt() const;

    /// Encrypts `input` with the key of object `objNo` when the current document is
    /// encrypted; otherwise returns it unchanged.
    std::string WritePDFString(std::string input, int objNo, int genNo) override;
    /// Encrypts the first `size` bytes of `stream` with the key of object `objNo` when the
    /// current document is encrypted.
    void WritePDFStream(TMemoryStream& stream, std::int64_t size, int objNo, int genNo) override;
    std::int64_t StreamLength(std::int64_t size) const override;

    /// Preferences() as the PDF engine's class.
    TzkPDFPreferences& PDFPreferences();
    const TzkPDFPreferences& PDFPreferences() const;

    /// 72 / CPixelsPerInch: native pixels to points.
    double PixelToPointMultiplier() const { return FPixelToPointMultiplier; }
    /// Content-stream x of the native x.
    double GetNativeXPos(double x) const;
    /// Content-stream y of the native y, flipped against the height of page `pageNo` when
    /// that page has been begun and has a height.
    double GetNativeYPos(double y, int pageNo) const;

    /// Whether the current document is written as PDF/A-1b (Start fixes it from
    /// Conformance()).
    bool IsArchival() const;
    /// Raises EPDFConformance, naming `rule`, when the current document is PDF/A: `what` is
    /// forbidden there.
    void RefuseInArchival(const std::string& what, const std::string& rule) const;

    /// The current document's date string (set by Start).
    const std::string& CreationTime() const { return FCreationTime; }

    // --- thumbnails (zkCstPDFEng_thumbnails.cpp) ---------------------------------------------

    /// Adds `graphic` to the image resources (keeping UseImagesAsResources as it is) and
    /// registers it as the thumbnail of page `pageNo`.
    void AddThumbnailImage(const TGraphic& graphic, int pageNo);
    /// Registers image resource `index` as the thumbnail of page `pageNo`, encoded by the
    /// engine's current image settings (a format other than ifBMP and ifJPEG becomes
    /// ifBMP). With ProcessAfterEachPage the first registration for a page counts,
    /// otherwise the last. Only a registration made before its page is written takes
    /// effect: the image is encoded when the page ends, from the resource as it is then (a
    /// resource already released gives the page no thumbnail). Nothing outside a document.
    void AddThumbnailImage(int index, int pageNo);
    /// The thumbnail registered for page `pageNo`, or nullptr.
    const TzkPDFThumbnailItem* PageThumbnail(int pageNo) const;

    // --- page display (zkCstPDFEng_pages.cpp) -----------------------------------------------

    /// Turns page `pageNo` (from 1) for display by `degrees` clockwise (the page's /Rotate;
    /// brought to 0, 90, 180 or 270, other angles to the quarter below): what it shows stays
    /// as drawn, readers show it turned. Only before the page is written; nothing outside a
    /// document.
    void SetPageRotation(int pageNo, int degrees);
    /// The turn SetPageRotation gave page `pageNo`, 0 when none.
    int PageRotation(int pageNo) const;

    // --- output hooks ----------------------------------------------------------------------

    /// Opens the output (the caller's UserStream with OutputToUserStream, otherwise the
    /// file FileName + "." + FileExtension), fixes the date and writes the 17-byte header.
    void Start() override;
    /// Writes the document-level objects, the cross-reference section and the trailer,
    /// then closes the file (the caller's stream stays open after the last byte).
    void Finish() override;
    /// Opens the page's content buffer: the scaling line, the page record, the page's object
    /// numbers and the background.
    void BeginPage() override;
    /// Writes the page dictionary, the content stream and its length, then the page's
    /// image buffer.
    void EndPage() override;
    /// Drops the output and the per-document state without writing more.
    void CancelOutput() override;

    // --- images (zkCstPDFEng_images.cpp) ---------------------------------------------------

    /// Writes the item's image XObject into the image buffer unless an earlier variant of
    /// its resource shows it alike (TzkPDFImageSettings::IsEqual), then places it. An
    /// emptied resource, an empty graphic or a rendered bitmap without area writes nothing.
    void EncodeImage(TzkImageItem& item) override;
    /// Embeds the item's JPEG bytes unchanged, described by their own frame header; an item
    /// replayed again (a band on every page) shows the XObject written the first time.
    void EncodeImageStream(TzkImageStream& item) override;
    /// Embeds a direct image's data unchanged (zkCstPDFEng_direct.cpp), with its colour space
    /// (an ICC profile and a palette become objects of their own, written with it) and its
    /// filter; an item replayed again shows the XObject written the first time.
    void EncodeDirectImage(TzkDirectImageItem& item) override;
    /// ifBMP, ifJPEG, ifCCITT3 and ifCCITT4; otherwise false with "The PDF Engine does not
    /// support image format".
    bool CheckOutputImageFormat(TzkOutputImageFormat format, std::string& message) override;
    /// "/Filter" and the filter of `format` ("/DCTDecode", "[/CCITTFaxDecode]",
    /// "/FlateDecode" for ifBMP while compression is on); empty otherwise.
    std::string GetImageFilter(TzkOutputImageFormat format) const;
    /// 8-bit RGB samples of `bitmap`, rows from the top, no padding (positioned at the end).
    static std::unique_ptr<TMemoryStream> GetPDFBitmapStream(const TBitmap& bitmap);
    /// The gray levels of a gray bitmap (TBitmap::IsGrayscale), one byte a pixel, laid out the
    /// same way.
    static std::unique_ptr<TMemoryStream> GetPDFGrayStream(const TBitmap& bitmap);
    /// The placement operators of image `name` (the part after "Img") for `item`; a zero
    /// width or height of the item becomes 1.
    std::string EncodeImageObjectRef(const std::string& name, TzkImageItem& item);
    /// Writes the background picture's XObject "Img0" from `bitmap`; returns its number.
    int SaveImageContents(TBitmap& bitmap);

    // --- text (zkCstPDFEng_text.cpp, zkCstPDFEng_textrun.cpp) ----------------------------------

    /// Writes line 0 of the item: its font mapped to an installed TrueType font, split into
    /// runs by the script analyser, each run a text object with its font resource /Fn (n =
    /// the font's index in the document's font table), plus shading, underline, strike-out
    /// and link annotations for the hyperlinks in the line.
    void EncodeText(TzkTextItem& item) override;
    /// Draws line 0 of `item` as EncodeText draws it on a page (the same mapping, font linking,
    /// shaping, fonts and missing-character reports), but into operators of its own, without
    /// link annotations; the page's content buffer is left as it was. For the appearance
    /// streams of fields and annotations, which Finish writes before the fonts.
    TzkDrawnText DrawTextForForm(TzkTextItem& item);
    /// Draws the item through a form XObject whose number is given now and whose content,
    /// the item with the final page count, is written by Finish (zkCstPDFEng_pagecount.cpp).
    bool EncodePageCountText(TzkTextItem& item) override;
    void EncodeTextBox(TzkTextBoxItem& item) override;
    /// As the base engine, except that a right-aligned line is placed by its width in the PDF.
    void EncodeParagraph(TzkParagraphItem& item) override;
    /// Font names whose simple fonts are never embedded (compared without regard to case);
    /// their CID fonts are embedded as subsets all the same.
    const std::vector<std::u16string>& FontEmbedExcludeList() const {
        return FFontEmbedExcludeList;
    }
    void SetFontEmbedExcludeList(const std::vector<std::u16string>& names);
    bool IsFontEmbedExcluded(std::u16string_view name) const;
    /// How images of the output format ifCCITT4 are coded (bcGroup4 by default). Direct
    /// Group 4 data (DrawCCITTDirect) is embedded as it is either way.
    TzkBilevelCoding BilevelCoding() const { return FBilevelCoding; }
    void SetBilevelCoding(TzkBilevelCoding v) { FBilevelCoding = v; }
    /// Stored only: simple fonts are always written with WinAnsiEncoding.
    TzkPDFFontEncoding FontEncoding() const { return FFontEncoding; }
    void SetFontEncoding(TzkPDFFontEncoding v) { FFontEncoding = v; }
    /// A name's bytes as a PDF name (delimiters and bytes outside ! .. ~ as #xx).
    static std::string ConvertDelimiters(std::string_view name);
    /// The document's fonts; the index is the resource number.
    const std::vector<std::unique_ptr<TzkPDFFont>>& FontTable() const;
    /// The engine's font mapper (its answers are kept for the engine's life).
    TzkMapFont& MapFont() const;
    /// Extent of `text` as EncodeText writes it in `font`: a line drawn in the font's own
    /// glyphs and widths (printable Latin-1 and the like, stretched to the font service's
    /// measure) measures as the font service measures it; any other (characters in fallback
    /// faces, shaped, typographic or .notdef glyphs) is analysed by the same script analysis
    /// and font mapping that draw it and measures its drawn advances, rounded up to whole
    /// pixels. Its height is always the font's.
    TSize ShownTextExtent(std::u16string_view text, const TFont& font) const override;
    /// Whether `text` is written in `font`'s own widths, stretched to the font service's
    /// measure (the first kind of line ShownTextExtent describes).
    bool IsShownInFontWidths(std::u16string_view text, const TFont& font) const override;
    /// The two above with the font's object and its Basic Latin looked up once; for a `text`
    /// of printable Latin-1 in simple runs, the font service's measure alone.
    TzkShownTextMeasure ShownTextMeasure(const TFont& font,
                                         std::u16string_view text) const override;
    /// Which installed face shows each part of `text` in `font`, in text order, as a text item
    /// would be written with the current preferences: the same mapping and script analysis
    /// (each character in the item font when it has it, else in the first fallback face that
    /// has it). Adjacent characters of one face form one part; characters no face has form
    /// parts with an empty FaceName. Nothing is written.
    std::vector<TzkTextFacePart> FontForText(const std::u16string& text, const TFont& font);

    // --- vector graphics (zkCstPDFEng_vector.cpp) ---------------------------------------------

    /// Shapes as content-stream operators. While a path is being recorded (between a
    /// begin-path item and its painting), lines, rectangles, ellipses, poly-lines and Bezier
    /// curves add their pieces to the path instead of painting.
    void EncodeLine(double x1, double y1, double x2, double y2, const TPen& pen) override;
    void EncodeRect(double x1, double y1, double x2, double y2, const TPen& pen,
                    const TBrush* brush) override;
    void EncodeRoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                         const TPen& pen, const TBrush* brush) override;
    void EncodeEllipse(double x1, double y1, double x2, double y2, const TPen& pen,
                       const TBrush* brush) override;
    void EncodePolyLine(std::span<const TzkPoint> points, bool isClosed, const TPen& pen,
                        const TBrush* brush) override;
    void EncodePolyPolyline(TzkPolyShapeItem& item, bool isPolygon) override;
    /// Arcs run counter-clockwise from the start direction to the end direction; equal
    /// directions give a full turn.
    void EncodeArc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4, const TPen& pen) override;
    void EncodePie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4, const TPen& pen, const TBrush* brush) override;
    void EncodeChord(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, const TPen& pen, const TBrush* brush) override;
    void EncodePolyBezier(std::span<const TzkPoint> points, const TPen& pen) override;
    void EncodePolyPolygon(TzkPolyPolygonItem& item) override;
    void EncodePathItem(TzkPathItem& item) override;
    /// Only while a path is being recorded.
    void EncodePolyDraw(TzkPolyDrawItem& item) override;
    /// Sets or restores a clip. A clip state is one saved graphics state: it is opened
    /// with q and ended with one Q (a restoring item, an end-of-clip item or the page end).
    void EncodeClipRect(TzkClipItem& item) override;
    void EncodeEOF(TzkEOFItem& item) override;

    /// The frame and background of a framed image item, to be written before the image.
    std::string DrawBorder(const TzkImageItem& item);

    /// The dash, join and cap operators of a pen of `style` (join and cap of the shape being
    /// drawn).
    std::string GetLineStyle(TPenStyle style) const;
    /// A dash array ("" for none) with the join and cap in force.
    std::string LineStyleOf(std::string dashArray) const;
    /// The pen's dash pattern (its own Dashes when it has them), join and cap.
    std::string GetLineStyle(const TPen& pen) const;
    /// The pattern name of a hatch style (empty for others); the first use of a name draws
    /// its object number, and Finish writes its pattern object once.
    std::string GetPattern(TBrushStyle style);
    /// The painting operator for a pen and brush: "b*", "f*", "s" / "S" or "n".
    static std::string CompletePDFPath(const TPen* pen, const TBrush* brush, bool close);

protected:
    /// Fax data of a two-colour bitmap for ifCCITT3 / ifCCITT4; nullptr here (the extended
    /// engine encodes it). EncodeImage refuses the format when no data comes back.
    virtual std::unique_ptr<TMemoryStream> GetBitmapAsCCITTStream(TBitmap& bitmap,
                                                                  TzkOutputImageFormat format);
    /// Operators of the frame and background of a framed image (IsFrame), painted before
    /// the image: DrawBorder.
    virtual std::string EncodeImageFrame(const TzkImageItem& item);
    /// The variant list of resource `index`, made empty when there is none yet.
    TzkPDFImageVariants& ImageVariants(int index);
    /// Writes the XObject of a direct-stream item (JPEG-direct, fax passthrough) from `data`
    /// the first time its resource is shown (the resource belongs to that one stream, so a
    /// replay, as of a band on every page, shows the XObject written then) and places it.
    /// `entries` follow "/Name/Img..." and precede "/Length".
    void EncodeDirectStream(TzkImageStream& item, TMemoryStream& data, const std::string& entries);
    /// Appends a complete image object to the image buffer: `dictionary` (up to and
    /// including "stream\r\n"), `data` after WritePDFStream, and the object's end. Data of a
    /// MiB or more is taken over (`data` is left empty), not copied.
    void AddImageObject(int objNo, std::string_view dictionary, TMemoryStream& data);
    /// The background picture's part of the page background (drawn with the pattern "PI"),
    /// writing its XObject on the first page that is output.
    std::string BackgroundImageOperators(double pageWidth, double pageHeight);
    /// Adds the pattern "PI" that paints the background picture, when its XObject was
    /// written. Called by Finish before the resources are written.
    void AddBackgroundPattern();

    std::unique_ptr<TzkPreferences> CreatePreferences() const override;

    /// Entries of the catalog (object 1).
    virtual std::string GetCatalogDictionary();
    /// Entries of the trailer dictionary.
    virtual std::string GetTrailer();
    /// Entries of the current page's dictionary (object `objNo`).
    virtual std::string GetPageDictionary(int objNo);
    /// Written by Finish before the information dictionary: the encryption dictionary of an
    /// encrypted document as object FEncryptionObjNo. Nothing without encryption.
    virtual void WriteEncryptionDictionary();

    /// The TrueType embedding the document's fonts are written with: the preference, or
    /// etfSubset for etfNone in a PDF/A document.
    TzkTTFontEmbedding FontEmbedding() const;
    /// Whether simple fonts of `name` are written without their program (the exclude list;
    /// never in a PDF/A document).
    bool FontProgramExcluded(std::u16string_view name) const;
    /// PDF/A (zkCstPDFEng_archival.cpp): the checks Start makes before the output opens,
    /// " /OutputIntents [...]" of the catalog (writing the profile the first time) and the
    /// trailer's "/ID [<..><..>]" of a document that is not encrypted.
    void CheckArchivalStart() const;
    std::string ArchivalCatalogEntries();
    std::string ArchivalTrailerID() const;
    /// EPDFConformance for a page side outside 3 .. 14400 points in a PDF/A document.
    void CheckArchivalPage(double width, double height) const;
    static void CheckPageSide(double width, double height);

    /// Entries of the shared resource dictionary (object 5).
    std::string GetResourceDictionary() const;
    /// The procedure-set array (object 4).
    std::string GetProcSet() const;
    /// Entries of the document information dictionary (object 3).
    std::string GetInfoDictionary();
    /// Appends the page background to the content buffer.
    void WriteBackground();
    /// Writes a pattern object: dictionary, content stream (compressed as Compression()
    /// says) and, when compressed, its length object.
    void WritePatternObj(const TzkPDFPattern& pattern);

    // --- page buffers for the item encoders ------------------------------------------------

    /// Appends operators to the current page's content stream.
    void WriteContent(std::string_view text) { FContentStream.WriteString(text); }
    /// Begins object `objNo` in the image buffer: records where it starts. The caller then
    /// writes the complete object ("n 0 obj" ... "endobj\r\n") to FImageStream.
    void BeginImageBufferObject(int objNo);

    // --- outlines and thumbnails -------------------------------------------------------------

    /// Writes the outline items and then the outline root (object FOutlines). Called by
    /// Finish when there are outline items.
    void WriteOutlines();
    /// Writes the thumbnail images settled for the written pages, each object once.
    void WriteThumbnails();
    /// At EndPage: gives the current page's thumbnail its object number (shared with an
    /// earlier page's thumbnail of the same resource encoded alike) and encodes the image
    /// of a new number while its resource still exists.
    void SettleThumbnail();

    /// The entry of page `pageNo` (from 1) in FPageList; null when that page is not written.
    const TzkPageInfo* PageInfo(int pageNo) const;

    // --- state ---------------------------------------------------------------------------------

private:
    /// The document being written (pdf/zkCstPDFEng_state.h): one object for the engine's
    /// life, given a fresh value when a document starts and when it ends.
    std::unique_ptr<TzkPDFDocumentState> FDoc;

protected:
    /// The document state, for the engines built on this one.
    TzkPDFDocumentState& Doc() { return *FDoc; }
    const TzkPDFDocumentState& Doc() const { return *FDoc; }
    /// Members of Doc() that item encoders write directly, under their own names: the page's
    /// content and image buffers and its clip state, the image variants, the patterns and the
    /// background image's XObject.
    TMemoryStream& FContentStream;
    TMemoryStream& FImageStream;
    bool& FIsClipState;
    std::vector<std::unique_ptr<TzkPDFImageVariants>>& FImageSettings;
    std::vector<TzkPDFPattern>& FPattern;
    int& FBGImageObj;

    /// 72 / CPixelsPerInch.
    double FPixelToPointMultiplier;
    /// The date of the document written last (Start).
    std::string FCreationTime;
    mutable std::unique_ptr<TzkMapFont> FMapFont;
    std::vector<std::u16string> FFontEmbedExcludeList;
    TzkPDFFontEncoding FFontEncoding = TzkPDFFontEncoding::feWinAnsiEncoding;
    TzkBilevelCoding FBilevelCoding = TzkBilevelCoding::bcGroup4;

    // --- text state (zkCstPDFEng_text.cpp) -----------------------------------------------------

    /// The analyser's callback: collects the runs of the current item and writes the item
    /// when its last run in visual order arrives.
    void ScriptRunProc(const std::u16string& text, int runIndex, int runCount,
                       TzkGlyphInfoList& glyphs, const TzkRunInfo& runInfo,
                       const std::vector<std::uint16_t>& logClust);
    /// Writes one run at (ax, ay) (native units), the `runIndex`-th of `runCount`.
    void EncodeTextPart(TzkRunStore& store, double ax, double ay, int runIndex, int runCount);
    /// Width of a run in pixels at the item's size, with `charSpace` pixels between the
    /// characters of the item's line.
    double GetTextWidth(TzkRunStore& store, double charSpace);
    /// The index of the font entry for `font` (created on first use; a new CID entry whose
    /// face may not be embedded is reported through EFontNotEmbedded).
    int FontEntry(const TFont& font, TzkFontEncoding encoding, bool identityH);
    /// The font entry of a run, with the run's characters or glyphs recorded as used.
    TzkPDFFont& RunFontEntry(TzkRunStore& store, bool identityH, int* resourceNo);
    /// How far a run moves the pen (pixels): its widths at the item's size and the character
    /// spacing of its gaps (every gap of a single run's line but the last).
    double RunAdvance(TzkRunStore& store, const TzkPDFFont& font, int runIndex, int runCount) const;
    /// Sum of a run's widths in pixels of the 1000-point font.
    double RunUnits(TzkRunStore& store, const TzkPDFFont& font) const;
    /// Extent of `text` in `font` on the screen.
    TSize ScreenTextSize(std::u16string_view text, const TFont& font);
    /// Whether printable Latin-1 in `font` is written in simple runs: its face has Basic
    /// Latin and text is not shaped typographically.
    bool HasSimpleRuns(const TFont& font) const;
    /// ShownTextExtent and IsShownInFontWidths of `text` in `font`.
    TzkShownText ShownText(std::u16string_view text, const TFont& font) const;
    /// Makes `font` the font an item in it is written in: its name mapped to an installed
    /// TrueType face for `text` (a vertical "@" name kept), a size given as a cell height in
    /// points.
    void MakeWrittenFont(TFont& font, std::u16string_view text) const;
    /// Appends "/Font <<...>>" of the resource dictionary.
    void WriteFontResources(std::string& body) const;
    /// Writes every font's objects (Finish).
    void WriteFonts();
    /// Writes the form XObjects of the texts that show the page count, now that it is known
    /// (Finish, before the resources and fonts, whose glyphs they add).
    void WritePageCountForms();
    /// Appends the form XObjects' entries of the resources' /XObject dictionary.
    void WritePageCountFormResources(std::string& body) const;

private:
    void CloseRunStore();
    void WriteItemRuns();
    /// A run store for the next run: the one kept from the last item (its buffers reused),
    /// or a new one.
    std::unique_ptr<TzkRunStore> NewRunStore();
    /// Empties FRunStoreList and FRunStore, keeping one store for NewRunStore.
    void ReleaseRunStores();
    /// The show operator of a metafile run spaced by the record's advances; glyphs with
    /// offsets are raised by their own rise over `baseRise` (text space units of a font of
    /// `fontSize`).
    std::string MetafileShowOperator(const TzkRunStore& store, const TzkPDFFont& font,
                                     double& runWidth, double fontSize, double baseRise);
    std::string RightToLeftShowOperator(const TzkRunStore& store, const TzkPDFFont& font);
    void WriteHyperLinks(const std::u16string& line, double x, double y);
    /// Whether the item's links get link annotations (active links, upright text).
    bool ShowsHyperLinks(const TzkTextItem& item) const;
    /// The links of `line` (a final "\r\n" left out) in order: where each begins and its
    /// text (GetHyperLinkText).
    std::vector<std::pair<int, std::u16string>> HyperLinksIn(std::u16string_view line) const;
    const std::string& PDFColorOf(TColor color);

    /// Makes FPDFEncrypt when the encryption settings are enabled (Start, after the date).
    void StartEncryption();
    /// The header line and the binary comment: version 1.4, or the one the AES method needs.
    std::string_view FileHeader() const;
    /// The catalog's /Extensions entry that AES-256 needs, or nothing.
    std::string CatalogExtensions() const;
    /// "/ID [<..><..>]/Encrypt n 0 R" for an encrypted document, otherwise empty.
    std::string GetEncryptionTrailer() const;
    // Vector graphics helpers (zkCstPDFEng_vector.cpp).
    double LengthX(double d) const;
    double LengthY(double d) const;
    double ContentLengthFactor() const;
    TzkPoint ToPDF(double x, double y) const;
    std::string PointText(double x, double y) const;
    std::string PenWidthText(const TPen& pen) const;
    std::string StrokeSetup(const TPen& pen) const;
    std::string FillSetup(const TBrush* brush);
    std::string HatchSetup(const TBrush& brush);
    std::string MultiPartFill(const TBrush* brush, const std::string& path, bool fillAlternate);
    std::string FilledAndStroked(const std::string& path, const TPen& pen, const TBrush* brush,
                                 const std::string& fillOp, const std::string& strokeOp);
    void WriteShape(const std::string& text);
    static std::string EllipsePath(const TzkEllipseCtrlPoints& e);
    static std::string PDFShortArc(const TzkArcFrame& frame, double a, double b);
    std::string EncodePDFArc(const std::array<double, 8>& v, const TPen& pen, TzkArcFrame& frame);
    void EncodeClosedArc(const std::array<double, 8>& v, const TPen& pen, const TBrush* brush,
                         bool throughCentre);
    std::string BezierCurves(std::span<const TzkPoint> points) const;
    bool IsRecordingPath() const;
    void RecordFirstPoint(double x, double y);
    std::string PathSetup(const TPen* pen, const TBrush* brush);
    void PaintPath(const TzkPathItem& item, const std::string& op);
    void SelectClipPath(const TzkPathItem& item);
    std::string OpenClipState(bool replace);

    /// Ends the object writer and gives the document state a fresh value, releasing the
    /// memory of the document (Finish and CancelOutput).
    void ReleaseDocumentState() noexcept;
    /// The current page's size in points.
    std::pair<double, double> PageSizeInPoints() const;

    std::unique_ptr<TzkViewerPreferences> FViewerPreferences;
    std::unique_ptr<TzkPDFEncryptionSettings> FEncryption;
    /// Buffers and caches of text output, kept from one document to the next.
    std::unique_ptr<TzkPDFTextCache> FTextCache;
};

} // namespace pressglint
