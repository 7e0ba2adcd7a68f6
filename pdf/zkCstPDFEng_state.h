#pragma once
/// \file
/// The state TzkCustomPDFEngine keeps while it writes a document, grouped by what it belongs
/// to: the current page's buffers, the path being recorded, the text run being written, the
/// thumbnails, and the document state that holds these groups and the rest. Internal to the
/// writer: the engine owns one TzkPDFDocumentState for its whole life and gives it a fresh
/// value when a document starts and when it ends, so nothing of one document reaches the
/// next. What the engine keeps on purpose from one document to the next (buffers and caches
/// of text output) is TzkPDFTextCache.

#include "pdf/zkCstPDFEng.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pressglint {

/// The current page's buffers and numbers (BeginPage to EndPage).
struct TzkPDFPageBuffers {
    /// The page's content stream before compression.
    TMemoryStream FContentStream;
    /// Complete image XObjects first used on this page; copied to the file at EndPage.
    TMemoryStream FImageStream;
    /// (offset in the image buffer, object number) of each object in the image buffer.
    std::vector<std::pair<std::int64_t, int>> FImageXRefList;
    /// Large stream data of the image buffer, kept out of FImageStream instead of copied
    /// into it: (the place in FImageStream where it belongs, the bytes). The image buffer is
    /// FImageStream with these inserted.
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> FImageChunks;
    /// The bytes of FImageChunks.
    std::int64_t FImageChunkBytes = 0;
    int FContentsObjNo = 0;
    int FLengthObjNo = 0;
    /// Space-separated references of the page's /Annots array.
    std::string FAnnots;
    /// A clipping state opened by the clip encoder is still open.
    bool FIsClipState = false;

    /// Empties the content buffer and the image buffer; their memory stays for the next
    /// page.
    void ClearBuffers() {
        FContentStream.Clear();
        FImageStream.Clear();
        FImageXRefList.clear();
        FImageChunks.clear();
        FImageChunkBytes = 0;
    }
};

/// The path the vector encoders record between a begin-path item and its painting; fresh at
/// every page start.
struct TzkPDFPathState {
    TzkPathStatus FPathStatus = TzkPathStatus::psNoPath;
    std::string FPath;
    bool FFirstPoint = true;
    /// First point of the current figure of the recorded path (native units).
    TzkPoint FInitialPos;
    bool FIsPathClosed = false;
    bool FIsClipPath = false;
};

/// The text item being written: its runs, where the next run goes and the line's
/// measurements. Every field but the link bookkeeping is set when an item begins.
struct TzkPDFTextRunState {
    TzkTextItem* FCurrentTextObj = nullptr;
    /// The pen (native units): the item's X, Y, advanced after each run.
    double FRunTextX = 0, FRunTextY = 0;
    /// The item font at its real size, and at 1000 points as the analyser measures runs.
    TFont FRunFont, FRunMeasuringFont;
    /// The collected runs of the item and the run being built.
    std::vector<std::unique_ptr<TzkRunStore>> FRunStoreList;
    std::unique_ptr<TzkRunStore> FRunStore;
    /// Characters of the item's line 0; character spacing of the item (pixels); bottom of
    /// the current run's shading box.
    std::size_t FRunLineLength = 0;
    double FRunCharSpace = 0;
    double FRunBoxBottom = 0;
    /// The screen extent of the item's line, when the character spacing measured it.
    TSize FRunLineSize;
    bool FRunLineMeasured = false;
    /// The item font's ascent (thousandths of the em) and cell height (pixels of the item's
    /// size): the line's baseline and height, whatever face serves a run. Looked up by the
    /// first run of an item in a fallback face (most items have none), then known.
    bool FRunItemMetricsKnown = false;
    double FRunAscent = 0;
    int FRunCellHeight = 0;
    /// While Finish writes a page-count form: the object numbers its line's links were given
    /// when their page was written (taken in order by WriteHyperLinks), and how far up the
    /// form's matrix moves the line, which its links' rectangles move too.
    std::vector<int> FLinkObjNos;
    double FLinkShiftY = 0;
    /// While DrawTextForForm draws an item: where the fonts, place and width go; null
    /// otherwise.
    TzkDrawnText* FDrawn = nullptr;
};

/// What text output keeps from one document to the next: memory and answers most items
/// share, none of which shows in a document.
struct TzkPDFTextCache {
    /// A run store of the last item, its buffers reused by the next item's first run.
    std::unique_ptr<TzkRunStore> FSpareRunStore;
    /// The font object of the font measured last (most items of a page share one font).
    TFont FMeasureFont;
    HFONT FMeasureHandle;
    /// The text object being made (its buffer kept between runs) and the colour written
    /// last with its text (most text shares one colour).
    std::string FTextObject;
    TColor FTextColor = 0;
    std::string FTextColorText;
    /// The font measured last by ShownTextExtent and its font object (a paragraph's words
    /// share one font).
    TFont FShownFont;
    HFONT FShownHandle;
    /// The typographic-shaping preference it was measured with, and whether printable Latin-1
    /// is then written in simple runs of it (HasSimpleRuns).
    bool FShownTypographic = false;
    bool FShownSimpleRuns = false;
    /// Extents of analysed texts by font and text (ShownTextKey): wrapping measures the same
    /// words and pieces again and again. Emptied when it holds CMaxShownExtents.
    std::unordered_map<std::u16string, TzkShownText> FShownExtents;
    static constexpr std::size_t CMaxShownExtents = 16384;
};

/// An encoded thumbnail image waiting for Finish.
struct TzkThumbnailImage {
    int ObjNo = 0;
    int Width = 0, Height = 0;
    TzkOutputImageFormat Format = TzkOutputImageFormat::ifBMP;
    std::unique_ptr<TMemoryStream> Data;
    bool Written = false;
};

/// The document's page thumbnails.
struct TzkPDFThumbnailState {
    /// (page number, thumbnail), at most one a page, in registration order.
    std::vector<std::pair<int, std::unique_ptr<TzkPDFThumbnailItem>>> FThumbnailList;
    /// Indexed by image resource: (object number, copy of the thumbnail) of every thumbnail
    /// image that has a number.
    std::vector<std::vector<std::pair<int, std::unique_ptr<TzkPDFThumbnailItem>>>>
        FThumbnailReuseList;
    /// The encoded thumbnail images in order of their numbers.
    std::vector<std::unique_ptr<TzkThumbnailImage>> FThumbnailImages;
};

/// A text whose page count is drawn when the document ends: its form's object number, a copy
/// of the item and the size (points) of the page it is on.
struct TzkPageCountForm {
    int ObjNo = 0;
    std::unique_ptr<TzkDocumentItem> Item;
    double PageWidth = 0, PageHeight = 0;
    /// The numbers of the line's link annotations, in its page's /Annots.
    std::vector<int> LinkObjNos;
};

/// Everything the engine knows of the document being written (Start to Finish).
struct TzkPDFDocumentState {
    TzkPDFPageBuffers Page;
    TzkPDFPathState Path;
    TzkPDFTextRunState Text;
    TzkPDFThumbnailState Thumbnails;

    /// The file being written, when the engine owns its output.
    std::unique_ptr<TFileStream> FFileStream;
    /// Pages written, at page number - 1; entries of pages not written stay empty.
    std::vector<std::optional<TzkPageInfo>> FPageList;
    /// Image XObjects written, indexed by image resource index (empty entries allowed).
    std::vector<std::unique_ptr<TzkPDFImageVariants>> FImageSettings;
    /// Patterns for the shared resources, in listing and writing order.
    std::vector<TzkPDFPattern> FPattern;
    /// The background image XObject "Img0", -1 until written, and where the pattern that
    /// paints it puts it (points).
    int FBGImageObj = -1;
    double FBackgroundImageWidth = 0, FBackgroundImageHeight = 0, FBackgroundImageLeft = 0,
           FBackgroundImageTop = 0;
    /// Object number of the outline root (0 when the document has no outline).
    int FOutlines = 0;
    /// Pages turned for display (SetPageRotation): page number -> degrees clockwise.
    std::map<int, int> FPageRotation;
    /// The document's fonts; the index is the resource number.
    std::vector<std::unique_ptr<TzkPDFFont>> FFontTable;
    std::vector<TzkPageCountForm> FPageCountForms;
    /// Installed font names (Start to Finish).
    std::vector<std::u16string> FSysFonts;
    /// Characters that no installed face has, reported once per document.
    std::set<char32_t> FMissingReported;
    /// The last name looked up in FSysFonts and the entry found (or the name itself).
    std::u16string FSysFontAsked, FSysFontFound;
    /// ICC profile streams written, by their bytes: images of the same profile share one.
    std::map<std::vector<std::uint8_t>, int> FIccProfiles;
    /// Made by Start from a copy of the encryption settings when they are enabled.
    std::unique_ptr<TzkPDFEncryption> FPDFEncrypt;
    int FEncryptionObjNo = 0;
    /// Written as PDF/A-1b (fixed by Start); the output intent's profile object (0 until the
    /// catalog writes it) and the cross-reference section's offset, which the /ID digests.
    bool FArchival = false;
    int FOutputProfileObj = 0;
    std::int64_t FStartXRef = 0;
};

} // namespace pressglint
