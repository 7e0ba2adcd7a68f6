#pragma once
/// \file
/// The state behind TGPBitmap: the libtiff handle, the collected libtiff messages and the
/// active frame. Internal to the imaging layer.

#include "platform/imaging/GdiPlus.h"

#include <tiffio.h>

#include <string>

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
    /// The photometric interpretation of the current frame when its tag is missing.
    std::uint16_t MissingPhotometric(std::uint16_t samples);
    /// Refuses a frame beyond MaxPixels() with OutOfMemory.
    void CheckDecodable() const;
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
