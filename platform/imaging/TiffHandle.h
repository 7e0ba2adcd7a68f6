#pragma once
/// \file
/// The state behind TGPBitmap: the libtiff handle, the collected libtiff messages and the
/// active frame. Internal to the imaging layer.

#include "platform/imaging/GdiPlus.h"

#include <tiffio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pressglint {

struct TGPBitmap::Impl {
    std::string Path;
    TIFF* Tif = nullptr;
    int Fd = -1;
    std::string Messages;  ///< libtiff errors and warnings since the last Reset
    bool HadError = false; ///< libtiff reported an error since the last Reset
    unsigned FrameCount = 0;
    bool Counted = false;
    /// The last frame's directory leads back to one before it (CountFrames).
    bool DirectoryLoop = false;
    unsigned Active = 0;
    TFrameInfo Info;
    /// A libtiff handle's place in the file. Each handle has its own, so that two can read
    /// the one descriptor.
    struct TFileCursor {
        Impl* Owner = nullptr;
        std::int64_t Position = 0;
    };
    /// The cursor of Tif.
    TFileCursor Cursor;
    /// Offsets of the frame directories met so far, by frame.
    std::vector<std::uint64_t> DirOffsets;
    /// Tif reads through a mapping (TReadBy::rbMapping).
    bool Mapped = true;
    /// libtiff's mapping of the file (made by MapFile), or nullptr.
    void* MapBase = nullptr;
    std::size_t MapSize = 0;
    /// What may have brought pages of the mapping in since they were last given back: frame
    /// data decoded through libtiff, and frame directories read (each brings in only the
    /// pages around it). Raw strips are read from the descriptor and bring in nothing.
    bool DecodedSinceRelease = false;
    unsigned DirectoriesSinceRelease = 0;
    /// Directories read between two releases when nothing is decoded: a few hundred KiB of
    /// the file at most.
    static constexpr unsigned DirectoriesPerRelease = 8;

    ~Impl();
    /// Forgets collected messages before an operation.
    void ResetMessages() {
        Messages.clear();
        HadError = false;
    }
    /// Raises EGdipError with `what` and the collected libtiff messages as detail.
    [[noreturn]] void Fail(GpStatus status, const std::string& what);
    /// Makes the active frame current in libtiff again (fresh codec state) and reads its tags.
    void LoadActive();
    /// LoadActive before the frame's data is decoded through libtiff (and so through the
    /// mapping).
    void LoadForDecode() {
        if (!Mapped) {
            throw EGdipError(GpStatus::InvalidParameter,
                             Path + ": opened for its stored data, not for decoding");
        }
        DecodedSinceRelease = true;
        LoadActive();
    }
    /// Makes frame `index` libtiff's current directory. libtiff 4.5.0 walks the chain of
    /// directories from the first one on every TIFFSetDirectory: quadratic in the number of
    /// frames, with every directory before the frame read again (the memory a conversion
    /// holds then grows with the page count). Frames are found from the directory offsets met
    /// so far instead (DirOffsets), and new ones by stepping on from the last one known.
    bool ReadFrameDirectory(unsigned index);
    /// The number of frames (TIFFNumberOfDirectories), counted without the mapping.
    unsigned CountFrames();
    /// The photometric interpretation of the current frame when its tag is missing.
    std::uint16_t MissingPhotometric(std::uint16_t samples);
    /// Refuses a frame beyond MaxPixels() with OutOfMemory.
    void CheckDecodable() const;
    /// Gives the pages of the mapped file read so far back to the system (they stay in the
    /// page cache and come back when read again), so that the memory a conversion holds
    /// does not grow with the number of frames read.
    void ReleaseMappedPages() noexcept;
    /// ReleaseMappedPages when a frame was decoded since the last release, or after
    /// DirectoriesPerRelease directories: a release makes the system interrupt every other
    /// thread of the process to forget the pages, too dear to do for every frame passed
    /// through untouched.
    void ReleaseBeforeNextFrame() noexcept;
};

/// Where stored pixel (x, y) of a w x h frame lands once the TIFF orientation is applied.
struct Orienter {
    std::uint16_t Orientation;
    std::uint32_t W, H;
    std::uint32_t OutWidth() const { return Orientation >= 5 ? H : W; }
    std::uint32_t OutHeight() const { return Orientation >= 5 ? W : H; }
    void Map(std::uint32_t x, std::uint32_t y, std::uint32_t& dx, std::uint32_t& dy) const {
        switch (Orientation) {
        case ORIENTATION_TOPRIGHT:
            dx = W - 1 - x, dy = y;
            break;
        case ORIENTATION_BOTRIGHT:
            dx = W - 1 - x, dy = H - 1 - y;
            break;
        case ORIENTATION_BOTLEFT:
            dx = x, dy = H - 1 - y;
            break;
        case ORIENTATION_LEFTTOP:
            dx = y, dy = x;
            break;
        case ORIENTATION_RIGHTTOP:
            dx = H - 1 - y, dy = x;
            break;
        case ORIENTATION_RIGHTBOT:
            dx = H - 1 - y, dy = W - 1 - x;
            break;
        case ORIENTATION_LEFTBOT:
            dx = y, dy = W - 1 - x;
            break;
        default:
            dx = x, dy = y;
            break;
        }
    }
};

/// How a frame's samples are stored and what DecodeSamples makes of them.
struct TSampleLayout {
    TSampleModel Model = TSampleModel::smGray;
    unsigned Bits = 8;            ///< stored bits a sample
    std::uint16_t Format = 1;     ///< SAMPLEFORMAT_*
    unsigned SamplesPerPixel = 1; ///< stored samples a pixel
    unsigned Planes = 1;          ///< 1, or SamplesPerPixel for separate planes
    unsigned Colours = 1;         ///< colour samples used (1, 3 or 4), from sample 0
    /// Where colour c is among the samples: c itself, but for inks taken by their names
    /// (cyan, magenta, yellow and black among other inks).
    std::array<unsigned, 4> ColourSample = {0, 1, 2, 3};
    bool Alpha = false; ///< AlphaSample is alpha, composited onto white
    unsigned AlphaSample = 0;
    bool Associated = false; ///< the colours are premultiplied by alpha
    bool MinIsWhite = false;
    bool PaletteToRGB = false; ///< a palette frame with alpha: RGB comes out
    unsigned OutBits = 8;      ///< bits a sample of the result
    bool Keep = false;         ///< a stored row is a row of the result as it is
    /// Not empty: the kind that DecodeSamples does not read ("24-bit floating-point
    /// samples", ...).
    std::string Unsupported;
    /// The colour model is one DecodeSamples reads (whether or not these samples are): the
    /// kinds it refuses are refused by DecodeFrame too, with their names.
    bool Covered = false;
};

/// The layout of the current frame of `tif`.
TSampleLayout ReadSampleLayout(TIFF* tif, const TFrameInfo& info);

/// Whether DecodeFrame reads the current frame of `tif` through DecodeSamples: a kind that
/// libtiff's RGBA reader refuses (deeper, floating-point, CMYK of 16 or under 8 bits, RGB of
/// 4 bits) or reads wrong (signed samples, L*a*b*); CMYK too, for one conversion to RGB.
bool DecodesThroughSamples(TIFF* tif, const TFrameInfo& info);

/// The samples as 24-bit BGR rows of `target` (sized already): gray spread, palettes looked
/// up, CMYK as libtiff's reader turns it into RGB.
void SamplesToBGR(const TFrameSamples& samples, TBitmap& target);

/// For the duration of one operation, routes libtiff messages that carry no handle to
/// `impl` (they are dropped, never printed, outside such a scope).
class TiffCallScope {
public:
    explicit TiffCallScope(TGPBitmap::Impl* impl);
    ~TiffCallScope();
    TiffCallScope(const TiffCallScope&) = delete;
    TiffCallScope& operator=(const TiffCallScope&) = delete;

private:
    TGPBitmap::Impl* FPrevious;
};

} // namespace pressglint
