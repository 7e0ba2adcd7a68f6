#pragma once
/// \file
/// The conversion of image files (multi-frame TIFF, JPEG, PNG, BMP) into a PDF with one page
/// per frame: the whole job of the window's "Konvertieren" button and of the pressglint
/// command, free of any window toolkit. Errors reach the caller as the engine's and the
/// imaging service's exception classes (EGdipError, EFileCreateError, ...), all derived from
/// pressglint::Exception.

#include "platform/Exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pressglint {

class TzkPDFEngine;
enum class TzkBilevelCoding : std::uint8_t; // pdf/zkCstPDFEng.h
class TBitmap;
class TStream;
struct TDrawnPage;

/// How a page takes its size from its frame.
enum class TPageSizeRule {
    /// One pixel is 1/96 inch (0.75 point), whatever the file says: the window's rule.
    psPixels,
    /// The frame's physical size from the TIFF's resolution (after the frame's orientation),
    /// to the nearest 1/96 inch as its image is; frames without a usable resolution
    /// (missing, or outside MinUsableResolution .. MaxUsableResolution in either direction)
    /// fall back to one pixel = 1/96 inch.
    psResolution,
};

/// The resolutions (pixels per inch) that psResolution takes from a file.
inline constexpr double MinUsableResolution = 10;
inline constexpr double MaxUsableResolution = 10000;

/// Quality of the JPEG each frame becomes before it is handed to the engine (the imaging
/// service's usual default).
inline constexpr int FrameJPEGQuality = 75;

/// How the frames' pixels are stored in the PDF.
enum class TConversionMode {
    /// Every frame stored as the window stores it: saved as a JPEG, then encoded again as
    /// JPEG at JPEGQuality.
    cmJPEG,
    /// Every frame encoded once as JPEG at JPEGQuality; gray and black-and-white frames as
    /// gray JPEGs, CMYK frames as CMYK JPEGs. Files that are JPEGs already keep their data, as
    /// in every mode.
    cmJPEGOnce,
    /// Every frame exact: two-colour frames as Group 4 fax data, the rest as
    /// Flate-compressed samples.
    cmLossless,
    /// Nothing lost that the file holds: two-colour frames as Group 4 fax data, frames
    /// stored as JPEG with their own JPEG data (or, where that cannot stand alone, one JPEG
    /// encoding at JPEGQuality), the rest as Flate-compressed samples.
    cmAuto,
};

/// The default of TConversionOptions::MaxPixels: 2^28 pixels (16384 x 16384; a 1200 dpi
/// A4 scan has about 140 million). Decoding such a frame takes about 3 bytes a pixel.
inline constexpr std::uint64_t DefaultMaxPixels = std::uint64_t{1} << 28;
/// The largest MaxPixels taken (2^40).
inline constexpr std::uint64_t MaxMaxPixels = std::uint64_t{1} << 40;

struct TConversionOptions {
    TPageSizeRule PageSize = TPageSizeRule::psPixels;
    /// The window's way of storing unless asked otherwise. In cmLossless and cmAuto a frame
    /// stored as Group 4 in one strip is embedded with its own data when that data is well
    /// formed (IsWellFormedGroup4), and is decoded and coded again when it is not, so a damaged
    /// frame fails as it would in the other ways of storing; in cmAuto a frame stored as JPEG
    /// whose data can stand alone is embedded with its own data too, after it is decoded once.
    TConversionMode Mode = TConversionMode::cmJPEG;
    /// Threads that check the Group 4 data of the frames ahead (TGroup4Lookahead), or code the
    /// two-colour frames ahead as JBIG2 (TJBIG2Lookahead); 0 takes
    /// TGroup4Lookahead::DefaultDepth(), 1 does each frame in turn. The PDF is the same.
    unsigned CheckThreads = 0;
    /// How two-colour frames are stored in cmLossless and cmAuto (and the engine's
    /// BilevelCoding for the bitmaps it codes itself): bcGroup4 (the value-initialised default)
    /// passes well-formed Group 4 data through and codes the others as Group 4; bcJBIG2 codes
    /// every two-colour frame, palette frames of two colours included, as JBIG2.
    TzkBilevelCoding Bilevel{};
    /// Quality 1-100 of the JPEG that the PDF writer stores for a page it encodes as JPEG.
    int JPEGQuality = 100;
    /// Frames of more pixels are refused (EGdipError, Out of Memory) before anything of them
    /// is decoded, and the TIFF decoder allocates no more than such a frame needs: a hostile
    /// header cannot make the conversion take the machine's memory.
    std::uint64_t MaxPixels = DefaultMaxPixels;
    /// Document information (UTF-16); empty entries are left out.
    std::u16string Title, Author, Subject, Keywords, Creator;
    /// Open the finished PDF with the desktop's viewer (through DocumentOpener()).
    bool OpenAfterCreate = true;
    /// Archival PDF/A-1b (the engine's conformance pcPDFA1b) instead of plain PDF 1.4.
    bool Archival = false;
    /// Further engine settings (security, viewer preferences, ...), applied after the
    /// converter's own settings and before BeginDoc.
    std::function<void(TzkPDFEngine& engine)> ConfigureEngine;
    /// A frame that cannot be decoded is left out (and reported to Warning) instead of
    /// failing the conversion; the other pages are written.
    bool SkipDamaged = false;
    /// Told what the conversion changed or left out ("page 3 of scan.tiff is left out: ...",
    /// a page scaled into the sizes readers draw); one line each, without a line end, but for
    /// the imaging service's detail of a page left out, which follows on a second line.
    std::function<void(const std::string& text)> Warning;
    /// Written to instead of a file when set (standard output): the PDF goes out as it is
    /// made, and the target name is not used. The stream belongs to the caller.
    TStream* Output = nullptr;
    /// Called when a frame has been drawn on its page (see TDrawnPage).
    std::function<void(TzkPDFEngine& engine, const TDrawnPage& page)> AfterFrame;
    /// Text recognition: the languages as the recogniser names them ("eng", "deu+eng");
    /// empty for none. Every page gets its recognised words as invisible text over its
    /// image, which stays as it is; a page where recognition fails keeps its image alone and
    /// is reported to Warning. EOcrError before anything is written when a language is not
    /// installed.
    std::string OcrLanguages;
    /// Pages recognised at once, each on a thread of its own, at most this many frames ahead
    /// of the writer; 0 takes the number of CPUs.
    unsigned OcrJobs = 0;
    /// A page whose text the recogniser finds turned (by 90, 180 or 270 degrees) is shown
    /// upright: the page is turned for display (its /Rotate), its image and text layer
    /// stay as they are.
    bool RotatePages = false;
    /// Told the recognised text (UTF-8) of every page written, in order; empty for a page
    /// without text or whose recognition failed.
    std::function<void(const TDrawnPage& page, const std::string& text)> PageText;
};

struct TRecognisedFrame;

/// A frame just drawn, as AfterFrame sees it.
struct TDrawnPage {
    std::string Source; ///< the input file
    unsigned Frame = 0; ///< the frame of the input, from 0
    int PageNo = 0;     ///< the page of the PDF, from 1 (pages left out are not counted)
    bool Gray = false;  ///< the frame holds gray levels or two colours only
    /// How the decoded rows lie on the page (EXIF/TIFF orientation values, 1: as decoded).
    std::uint16_t Orientation = 1;
    /// Decodes the frame into 24-bit rows; empty when the frame cannot be decoded again.
    std::function<void(TBitmap& target)> Decode;
    /// The frame's recognised text when it was recognised ahead (OcrLanguages); null: the
    /// conversion recognises what Decode gives.
    std::shared_ptr<const TRecognisedFrame> Recognised;
};

/// Progress: called once with (0, frameCount) when the frames are counted (only when there
/// is at least one), then with (i, frameCount) after frame i - 1 is on its page.
using TConversionProgress = std::function<void(unsigned done, unsigned total)>;

struct TConversionResult {
    unsigned PageCount = 0;    ///< pages written; 0: there were no frames, nothing was written
    unsigned SkippedPages = 0; ///< frames left out by SkipDamaged
    std::string FileName;      ///< the PDF written (empty when nothing was written or Output)
};

/// The target refers to the source file itself; converting would replace the TIFF.
PRESSGLINT_DECLARE_ERROR(ETargetIsSource, Exception);

/// The name of the file written for `target`: a name that ends in ".pdf" in any letter case
/// is kept as it is ("scan.PDF" stays "scan.PDF": file names differ by case here), any other
/// gets ".pdf" appended ("scan.txt" -> "scan.txt.pdf").
std::string PdfFileNameFor(const std::string& target);

/// Converts `source` into PdfFileNameFor(`target`). The PDF is written beside the target
/// under a private name and takes the target's name only when it is complete: a failure
/// leaves no file behind and an existing target untouched. Frames are processed one at a
/// time; memory does not grow with the number of frames. Nothing is written into the
/// current directory.
TConversionResult ConvertTiffToPdf(const std::string& source, const std::string& target,
                                   const TConversionOptions& options = {},
                                   const TConversionProgress& progress = {});

/// Converts the image files `sources` (TIFF, JPEG, PNG or BMP each, told by their content)
/// into one PDF, their pages in the order given, as ConvertTiffToPdf does for one: if any
/// input fails, nothing is written and an existing target is untouched. Progress counts the
/// pages of all inputs, which are counted first.
TConversionResult ConvertToPdf(const std::vector<std::string>& sources, const std::string& target,
                               const TConversionOptions& options = {},
                               const TConversionProgress& progress = {});

/// The text the window and the command line show for an error: ClassName() + ": " +
/// Message() for the system's own errors; other exceptions get a class name of their kind.
std::string ErrorText(const std::exception& error);

} // namespace pressglint
