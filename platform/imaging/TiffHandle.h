#pragma once
/// \file
/// The state behind TGPBitmap: the libtiff handle, the collected libtiff messages and the
/// active frame. Internal to the imaging layer.

#include "platform/imaging/GdiPlus.h"

#include <tiffio.h>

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
    /// libtiff's mapping of the file (made by MapFile), or nullptr.
    void* MapBase = nullptr;
    std::size_t MapSize = 0;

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
};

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
