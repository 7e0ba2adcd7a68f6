#pragma once
/// \file
/// The imaging service: multi-frame TIFF files read through libtiff, one frame at a time.
/// Statuses and their texts follow the classic imaging-library numbering; every failure raises
/// EGdipError with "(GDI+ Error) " + the status text. libtiff's own messages never reach
/// stderr: they go into the error.

#include "platform/Exception.h"
#include "platform/graphics/Graphics.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pressglint {

enum class GpStatus : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

/// The text for a status ("Generic Error", ..., "Unknown error: N"). Win32Error appends the
/// system's text for `osError` (for the current errno when 0).
std::string GdipStatusText(GpStatus status, int osError = 0);

/// An imaging-service failure. Message() is "(GDI+ Error) " + GdipStatusText(Status());
/// Detail() holds what the decoder said, for diagnostics.
class EGdipError : public Exception {
public:
    explicit EGdipError(GpStatus status, std::string detail = {}, int osError = 0);
    GpStatus Status() const { return FStatus; }
    const std::string& Detail() const { return FDetail; }

private:
    GpStatus FStatus;
    std::string FDetail;
};

/// The page frame dimension {7462DC86-6180-4C7E-8E3F-EE7333A7A483}.
inline constexpr const char* FrameDimensionPage = "{7462DC86-6180-4C7E-8E3F-EE7333A7A483}";

/// How a frame's pixels are stored in the file; lets callers pass data through unchanged.
struct TFrameInfo {
    std::uint32_t Width = 0, Height = 0;
    double XResolution = 0, YResolution = 0; ///< pixels per inch; 0 when the file has none
    std::uint16_t BitsPerSample = 0, SamplesPerPixel = 0;
    std::uint16_t Photometric = 0; ///< TIFF photometric interpretation
    std::uint16_t Compression = 1; ///< TIFF compression tag value
    std::uint16_t Orientation = 1; ///< TIFF orientation tag value
    std::uint16_t FillOrder = 1;
    bool Tiled = false;
    std::uint32_t StripCount = 0;   ///< strips, or the tiles of a tiled frame
    std::uint16_t SampleFormat = 1; ///< 1 unsigned, 2 signed, 3 floating point
    std::uint32_t SubfileType = 0;  ///< NewSubfileType: bit 0 marks a reduced-resolution image
    bool Bilevel() const { return BitsPerSample == 1 && SamplesPerPixel == 1; }
    /// A thumbnail or a level of a pyramid, not a page of its own.
    bool ReducedResolution() const { return (SubfileType & 1) != 0; }
    /// A transparency mask of another frame (NewSubfileType bit 2, or photometric 4), not a
    /// page of its own.
    bool TransparencyMask() const { return (SubfileType & 4) != 0 || Photometric == 4; }
};

/// The colour model of the samples DecodeSamples hands out.
enum class TSampleModel {
    smGray,    ///< one sample, 0 black
    smRGB,     ///< red, green, blue
    smCMYK,    ///< cyan, magenta, yellow, black ink, 0 none
    smLab,     ///< CIE L*a*b* as stored (DecodeSamples hands it out as sRGB, smRGB)
    smIndexed, ///< an index into Palette
};

/// A frame's samples as a PDF holds them: 8 bits a sample (rounded from deeper or floating
/// point samples), or the 1, 2 or 4 bits of palette indexes, gray levels, RGB and CMYK that are
/// kept as stored; alpha composited onto white, the orientation applied, rows from the top. CIE
/// L*a*b* frames come out as sRGB (their reference white as D65's).
struct TFrameSamples {
    std::uint32_t Width = 0, Height = 0;
    TSampleModel Model = TSampleModel::smGray;
    unsigned Bits = 8;
    /// smIndexed: the colours, three bytes (red, green, blue) an index.
    std::vector<std::uint8_t> Palette;
    /// The frame's ICC profile (tag 34675) when it has one; not checked against the model.
    std::vector<std::uint8_t> IccProfile;
    /// Set by the caller before the decode: bytes left free before each row (for a tag of
    /// the caller's).
    std::size_t RowLead = 0;
    /// Bytes of samples a row; a row takes RowLead + RowBytes bytes of Data.
    std::size_t RowBytes = 0;
    std::vector<std::uint8_t> Data;
    /// Samples a pixel: 1, 3 or 4.
    unsigned Components() const;
};

/// How a frame's strips or tiles cover it: each strip is a piece as wide as the frame and
/// RowsPerStrip high; tiles are numbered across, then down, per plane.
struct TFramePieces {
    std::uint32_t PieceWidth = 0, PieceHeight = 0;
    unsigned Planes = 1;
};

/// One opened multi-frame image (GpBitmap). Opening reads the header and the first frame's
/// directory; frames are decoded only when asked for, one at a time, and a decode holds at
/// most one frame in memory. An object is used by one thread at a time.
class TGPBitmap {
public:
    /// How the file is read. rbMapping maps it: frames are decoded from the mapping.
    /// rbDescriptor reads it through its descriptor, for those who only look at the frames'
    /// directories and take their stored data (RawStrip): nothing of the file is mapped, so
    /// such handles do not contend for the address space with the other threads of the
    /// process. Decoding a frame of such a handle is refused (InvalidParameter).
    enum class TReadBy { rbMapping, rbDescriptor };

    /// Opens `path`: FileNotFound when it does not exist, UnknownImageFormat when it is not
    /// an image this service reads, GenericError for damaged data, Win32Error when the system
    /// refuses to read it.
    explicit TGPBitmap(const std::string& path, TReadBy readBy = TReadBy::rbMapping);
    ~TGPBitmap();
    TGPBitmap(const TGPBitmap&) = delete;
    TGPBitmap& operator=(const TGPBitmap&) = delete;

    /// Number of frames along `dimension` (only FrameDimensionPage has frames).
    unsigned GetFrameCount(const std::string& dimension = FrameDimensionPage);
    /// Whether the chain of frame directories leads back to one before it after the last
    /// frame GetFrameCount counts (the frames before the loop are the file's frames).
    bool DirectoriesLoop();
    /// Makes frame `index` the active one (InvalidParameter when out of range).
    void SelectActiveFrame(const std::string& dimension, unsigned index);
    void SelectActiveFrame(unsigned index) { SelectActiveFrame(FrameDimensionPage, index); }
    /// Width and height of the active frame in pixels, after its orientation is applied (as
    /// the header states them; a frame too large to decode still reports its size).
    void GetDimension(float& width, float& height);
    const TFrameInfo& FrameInfo() const;
    /// Decodes the active frame into 24-bit BGR rows (orientation applied, alpha composited
    /// onto white). Frames over MaxPixels() raise OutOfMemory before allocating.
    void DecodeFrame(TBitmap& target);
    /// Whether DecodeSamples reads the active frame: gray, RGB, palette, CMYK (the four
    /// process inks of more) and CIE L*a*b* frames of integer samples of 1 to 16, 24 or 32
    /// bits, signed or not, or of 16-, 32- or 64-bit floating point, in strips or tiles, in one
    /// plane or several. Not YCbCr and not the old style of JPEG data (DecodeFrame reads
    /// those).
    bool SamplesReadable() const;
    /// Decodes the active frame into `samples` (its RowLead is kept). UnknownImageFormat,
    /// with a detail naming the kind, for a frame that SamplesReadable refuses; OutOfMemory
    /// beyond MaxPixels(), before anything is allocated. Holds at most a strip or a row of
    /// tiles besides the result.
    void DecodeSamples(TFrameSamples& samples);
    /// Decodes a bilevel frame into a pf1bit bitmap (0 black, 1 white), orientation applied;
    /// InvalidParameter when the frame is not bilevel.
    void DecodeBilevel(TBitmap& target);
    /// Saves the active frame as a baseline JPEG (quality 75 unless given; gray frames give
    /// single-component data). The file is written beside `path` and renamed over it only
    /// when complete.
    void SaveToJPEGStream(TStream& stream, int quality = 75);
    void SaveToJPEGFile(const std::string& path, int quality = 75);
    /// The raw bytes of strip/tile `index` of the active frame, exactly as stored.
    std::vector<std::uint8_t> RawStrip(std::uint32_t index);
    /// Raises OutOfMemory, as the decoders do, when the active frame has more than
    /// MaxPixels() pixels; for callers that take a frame's stored data without decoding it.
    void CheckPixelLimit() const;
    /// The JPEGTables tag of the active frame (empty when absent).
    std::vector<std::uint8_t> JPEGTables();
    /// The size of the active frame's strips or tiles and its number of planes.
    TFramePieces PieceLayout();
    /// The ICC profile of the active frame (empty when absent).
    std::vector<std::uint8_t> IccProfile();
    /// The colour map of the active frame as DecodeSamples reads it: red, green and blue of
    /// 8 bits for each of the 2^BitsPerSample indexes (empty without a colour map, or beyond
    /// 8 bits).
    std::vector<std::uint8_t> Palette();

    /// Frames larger than this many pixels are refused (default 1 << 28).
    static std::uint64_t MaxPixels();
    static void SetMaxPixels(std::uint64_t n);

    /// The libtiff state (defined inside the imaging layer).
    struct Impl;

private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace pressglint
