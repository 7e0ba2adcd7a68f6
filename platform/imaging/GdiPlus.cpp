// The imaging service: statuses, opening a TIFF file, frames and their tags, raw data.
#include "platform/imaging/GdiPlus.h"

#include "platform/Narrow.h"
#include "platform/imaging/TiffHandle.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <mutex>

namespace pressglint {

namespace {

std::atomic<std::uint64_t> gMaxFramePixels{std::uint64_t{1} << 28};

/// Bytes of samples a frame may hold for each pixel of the pixel limit: four samples of 16
/// bits.
constexpr std::uint64_t CMaxBytesAPixel = 8;
/// Strips and tiles up to this size are read whatever the frame's size.
constexpr std::uint64_t CMinPieceBytes = std::uint64_t{16} << 20;

// Messages of libtiff calls made without a handle go here when such a call runs on behalf of
// an open image, and nowhere (never stderr) otherwise.
thread_local TGPBitmap::Impl* tCurrent = nullptr;

void Append(std::string& to, const char* kind, const char* module, const char* fmt, va_list ap) {
    char text[1024];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (!to.empty()) {
        to += "; ";
    }
    to += kind;
    if (module && *module) {
        to += module;
        to += ": ";
    }
    to += text;
}

int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* impl = static_cast<TGPBitmap::Impl*>(user);
    impl->HadError = true;
    Append(impl->Messages, "", module, fmt, ap);
    return 1;
}

int OnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    Append(static_cast<TGPBitmap::Impl*>(user)->Messages, "warning: ", module, fmt, ap);
    return 1;
}

void OnGlobalError(thandle_t, const char* module, const char* fmt, va_list ap) {
    if (tCurrent) {
        tCurrent->HadError = true;
        Append(tCurrent->Messages, "", module, fmt, ap);
    }
}

void OnGlobalWarning(thandle_t, const char* module, const char* fmt, va_list ap) {
    if (tCurrent) {
        Append(tCurrent->Messages, "warning: ", module, fmt, ap);
    }
}

void SilenceGlobalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandlerExt(OnGlobalError);
        TIFFSetWarningHandlerExt(OnGlobalWarning);
    });
}

bool SameDimension(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

} // namespace

TiffCallScope::TiffCallScope(TGPBitmap::Impl* impl) : FPrevious(tCurrent) {
    tCurrent = impl;
}

TiffCallScope::~TiffCallScope() {
    tCurrent = FPrevious;
}

// ---- statuses --------------------------------------------------------------------------------

std::string GdipStatusText(GpStatus status, int osError) {
    switch (status) {
    case GpStatus::Ok:
        return "Ok";
    case GpStatus::GenericError:
        return "Generic Error";
    case GpStatus::InvalidParameter:
        return "One of the arguments passed to the method was not valid";
    case GpStatus::OutOfMemory:
        return "Out of Memory";
    case GpStatus::ObjectBusy:
        return "One of the arguments is already in use in another thread";
    case GpStatus::InsufficientBuffer:
        return "The specified buffer is not large enough to hold the data to be received";
    case GpStatus::NotImplemented:
        return "Method is not implemented";
    case GpStatus::Win32Error:
        return std::string("Win32 Error: ") + std::strerror(osError != 0 ? osError : errno);
    case GpStatus::WrongState:
        return "The object is in an invalid state";
    case GpStatus::Aborted:
        return "The method was aborted";
    case GpStatus::FileNotFound:
        return "The specified image file or metafile cannot be found";
    case GpStatus::ValueOverflow:
        return "The method performed an arithmetic operation that produces a numeric overflow";
    case GpStatus::AccessDenied:
        return "A write operation is not allowed on the specified file";
    case GpStatus::UnknownImageFormat:
        return "The specified image file format is not known";
    case GpStatus::FontFamilyNotFound:
        return "The specified font family cannot be found";
    case GpStatus::FontStyleNotFound:
        return "The specified style is not available for the specified font family";
    case GpStatus::NotTrueTypeFont:
        return "The specified font is not a TrueType font";
    case GpStatus::UnsupportedGdiplusVersion:
        return "The version of GDI+ installed on the system is incompatible with the requested "
               "version";
    case GpStatus::GdiplusNotInitialized:
        return "GDI+ is not initialized";
    case GpStatus::PropertyNotFound:
        return "The specified property does not exist in the image";
    case GpStatus::PropertyNotSupported:
        return "The specified property is not supported by the format of the image";
    }
    return "Unknown error: " + std::to_string(static_cast<int>(status));
}

EGdipError::EGdipError(GpStatus status, std::string detail, int osError)
    : Exception("EGdipError", "(GDI+ Error) " + GdipStatusText(status, osError)), FStatus(status),
      FDetail(std::move(detail)) {}

// ---- Impl ------------------------------------------------------------------------------------

TGPBitmap::Impl::~Impl() {
    if (Tif) {
        TiffCallScope scope(this);
        TIFFClose(Tif); // closes Fd as well
    } else if (Fd >= 0) {
        ::close(Fd);
    }
}

void TGPBitmap::Impl::Fail(GpStatus status, const std::string& what) {
    std::string detail = Path + ": " + what;
    if (!Messages.empty()) {
        detail += " (" + Messages + ")";
    }
    ResetMessages();
    throw EGdipError(status, detail);
}

std::uint16_t TGPBitmap::Impl::MissingPhotometric(std::uint16_t samples) {
    // Without the tag, take the reading of libtiff's RGBA decoder (which depends on the
    // compression), so that the bilevel and the colour decode of one frame agree.
    const std::string messages = Messages;
    const bool hadError = HadError;
    std::uint16_t photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFRGBAImage probe{};
    char message[1024] = {};
    if (TIFFRGBAImageBegin(&probe, Tif, 0, message)) {
        photometric = probe.photometric;
        TIFFRGBAImageEnd(&probe);
    }
    Messages = messages;
    HadError = hadError;
    return photometric;
}

bool TGPBitmap::Impl::ReadFrameDirectory(unsigned index) {
    ++DirectoriesSinceRelease;
    if (index < DirOffsets.size()) {
        return TIFFSetSubDirectory(Tif, DirOffsets[index]) != 0;
    }
    if (DirOffsets.empty()) {
        if (!TIFFSetDirectory(Tif, 0)) {
            return false;
        }
        DirOffsets.push_back(TIFFCurrentDirOffset(Tif));
    } else if (!TIFFSetSubDirectory(Tif, DirOffsets.back())) {
        return false;
    }
    while (DirOffsets.size() <= index) {
        ++DirectoriesSinceRelease;
        if (!TIFFReadDirectory(Tif)) {
            return false;
        }
        DirOffsets.push_back(TIFFCurrentDirOffset(Tif));
    }
    return true;
}

void TGPBitmap::Impl::LoadActive() {
    if (!ReadFrameDirectory(Active)) {
        Fail(GpStatus::GenericError, "page " + std::to_string(Active + 1) + " cannot be read");
    }
    TFrameInfo info;
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(Tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(Tif, TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0) {
        Fail(GpStatus::GenericError, "page " + std::to_string(Active + 1) + " has no size");
    }
    info.Width = w;
    info.Height = h;
    std::uint16_t v = 0;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_BITSPERSAMPLE, &v);
    info.BitsPerSample = v;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLESPERPIXEL, &v);
    info.SamplesPerPixel = v;
    if (TIFFGetField(Tif, TIFFTAG_PHOTOMETRIC, &v)) {
        info.Photometric = v;
    } else {
        info.Photometric = MissingPhotometric(info.SamplesPerPixel);
    }
    TIFFGetFieldDefaulted(Tif, TIFFTAG_COMPRESSION, &v);
    info.Compression = v;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_ORIENTATION, &v);
    info.Orientation = v >= 1 && v <= 8 ? v : 1;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_FILLORDER, &v);
    info.FillOrder = v;
    // Bits stored in reverse order are copied out of the mapped file before they are decoded,
    // and libtiff 4.5 then still points at the map with the size of the frame decoded before:
    // a larger strip failed with "Data buffer too small". A buffer of libtiff's own grows as
    // needed. (The old JPEG codec reads no raw data: it is left alone.)
    if (info.FillOrder == FILLORDER_LSB2MSB && info.Compression != COMPRESSION_OJPEG &&
        !TIFFReadBufferSetup(Tif, nullptr, 1024)) {
        Fail(GpStatus::OutOfMemory, "no memory for page " + std::to_string(Active + 1));
    }
    TIFFGetFieldDefaulted(Tif, TIFFTAG_SAMPLEFORMAT, &v);
    info.SampleFormat = v;
    std::uint32_t subfile = 0;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_SUBFILETYPE, &subfile);
    info.SubfileType = subfile;
    info.Tiled = TIFFIsTiled(Tif) != 0;
    // libtiff counts the strips of a tiled frame as one (from its RowsPerStrip).
    info.StripCount = info.Tiled ? TIFFNumberOfTiles(Tif) : TIFFNumberOfStrips(Tif);
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(Tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_NONE && TIFFGetField(Tif, TIFFTAG_XRESOLUTION, &xres) &&
        TIFFGetField(Tif, TIFFTAG_YRESOLUTION, &yres)) {
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        info.XResolution = xres > 0 ? static_cast<double>(xres) * factor : 0;
        info.YResolution = yres > 0 ? static_cast<double>(yres) * factor : 0;
    }
    Info = info;
}

void TGPBitmap::Impl::CheckDecodable() const {
    const std::uint64_t pixels = checkedMul(Info.Width, Info.Height);
    if (pixels > MaxPixels()) {
        throw EGdipError(GpStatus::OutOfMemory, Path + ": page " + std::to_string(Active + 1) +
                                                    " of " + std::to_string(Info.Width) + " x " +
                                                    std::to_string(Info.Height) +
                                                    " pixels exceeds the limit of " +
                                                    std::to_string(MaxPixels()) + " pixels");
    }
    // The buffers a decode allocates follow from the frame's samples and its pieces, which
    // a file can claim far beyond its pixels: bound them by what the frame itself holds before
    // anything is allocated. The frame's samples may take at most CMaxBytesAPixel bytes for
    // each pixel the limit allows.
    const std::string page = "page " + std::to_string(Active + 1);
    const std::uint64_t bitsAPixel =
        checkedMul(std::uint64_t{Info.SamplesPerPixel}, std::uint64_t{Info.BitsPerSample});
    const std::uint64_t frameBytes = (checkedMul(pixels, bitsAPixel) + 7) / 8;
    if (frameBytes > checkedMul(MaxPixels(), CMaxBytesAPixel)) {
        throw EGdipError(GpStatus::OutOfMemory,
                         Path + ": " + page + " has " + std::to_string(Info.SamplesPerPixel) +
                             " samples of " + std::to_string(Info.BitsPerSample) +
                             " bits a pixel, " + std::to_string(frameBytes) +
                             " bytes, beyond the limit of " + std::to_string(MaxPixels()) +
                             " pixels of " + std::to_string(CMaxBytesAPixel) + " bytes");
    }
    // A strip or tile holds at most the whole frame, its sides made up to whole tiles of 16
    // (tile sides are multiples of 16); pieces up to CMinPieceBytes are taken whatever the
    // frame's size (a small frame in one large tile).
    const auto up16 = [](std::uint32_t side) { return (std::uint64_t{side} + 15) / 16 * 16; };
    const std::uint64_t coverBytes =
        (checkedMul(checkedMul(up16(Info.Width), up16(Info.Height)), bitsAPixel) + 7) / 8;
    TiffCallScope scope(const_cast<Impl*>(this));
    const std::uint64_t pieceBytes = Info.Tiled ? TIFFTileSize64(Tif) : TIFFStripSize64(Tif);
    if (pieceBytes > std::max(coverBytes, CMinPieceBytes)) {
        throw EGdipError(GpStatus::GenericError,
                         Path + ": " + page + " has " + (Info.Tiled ? "tiles" : "strips") + " of " +
                             std::to_string(pieceBytes) + " bytes, more than the " +
                             std::to_string(frameBytes) + " bytes of the frame");
    }
}

// ---- file access for libtiff ------------------------------------------------------------------
// libtiff's own procedures for a descriptor, with two differences: each handle keeps a position
// of its own (pread), so that a second handle can count the frames on the same descriptor, and
// the mapping is remembered so that its pages can be given back (ReleaseMappedPages). Frames
// are read through the mapping: libtiff 4.5.0 misreads uncompressed tiles through read(2).

namespace {

using TFileCursor = TGPBitmap::Impl::TFileCursor;

TFileCursor& CursorOf(thandle_t h) {
    return *static_cast<TFileCursor*>(h);
}

tmsize_t ReadFile(thandle_t h, void* buffer, tmsize_t size) {
    TFileCursor& cursor = CursorOf(h);
    auto* to = static_cast<char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(cursor.Owner->Fd, to + done, static_cast<std::size_t>(size - done),
                    static_cast<off_t>(cursor.Position + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (done == 0) {
                return -1;
            }
            break;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    cursor.Position += done;
    return done;
}

tmsize_t WriteFile(thandle_t, void*, tmsize_t) {
    errno = EBADF;
    return -1;
}

toff_t FileSize(thandle_t h) {
    struct stat st {};
    return ::fstat(CursorOf(h).Owner->Fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

toff_t SeekFile(thandle_t h, toff_t offset, int whence) {
    TFileCursor& cursor = CursorOf(h);
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? cursor.Position
                                                   : static_cast<std::int64_t>(FileSize(h));
    // toff_t is unsigned: a step backwards arrives as its two's complement.
    const auto delta = static_cast<std::int64_t>(offset);
    std::int64_t target = 0;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) ||
        __builtin_add_overflow(base, delta, &target) || target < 0) {
        errno = EINVAL;
        return static_cast<toff_t>(-1);
    }
    cursor.Position = target;
    return static_cast<toff_t>(target);
}

int CloseFile(thandle_t h) {
    TFileCursor& cursor = CursorOf(h);
    TGPBitmap::Impl& impl = *cursor.Owner;
    if (&cursor != &impl.Cursor) {
        return 0; // a counting handle: the descriptor is the image's
    }
    const int rc = ::close(impl.Fd);
    impl.Fd = -1;
    return rc;
}

int MapFile(thandle_t h, void** base, toff_t* size) {
    TGPBitmap::Impl& impl = *CursorOf(h).Owner;
    const toff_t bytes = FileSize(h);
    if (bytes == 0 || bytes > std::numeric_limits<std::size_t>::max()) {
        return 0;
    }
    void* p = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ, MAP_SHARED, impl.Fd, 0);
    if (p == MAP_FAILED) {
        return 0;
    }
    impl.MapBase = p;
    impl.MapSize = static_cast<std::size_t>(bytes);
    *base = p;
    *size = bytes;
    return 1;
}

void UnmapFile(thandle_t h, void* base, toff_t size) {
    TGPBitmap::Impl& impl = *CursorOf(h).Owner;
    ::munmap(base, static_cast<std::size_t>(size));
    if (base == impl.MapBase) {
        impl.MapBase = nullptr;
        impl.MapSize = 0;
    }
}

/// Options of every libtiff handle of `impl`: its message handlers, and a cap on one allocation
/// at what a frame at the pixel limit can need (8 bytes a pixel covers 16-bit RGBA), so that a
/// hostile header cannot make libtiff ask for more.
TIFFOpenOptions* NewOpenOptions(TGPBitmap::Impl& impl) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        throw EGdipError(GpStatus::OutOfMemory, impl.Path + ": no memory for the decoder");
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &impl);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &impl);
    const std::uint64_t cap =
        checkedAdd(checkedMul(TGPBitmap::MaxPixels(), 8), std::uint64_t{1} << 20);
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(std::min<std::uint64_t>(cap, INT64_MAX)));
    return options;
}

TIFF* OpenTiff(TGPBitmap::Impl& impl, TFileCursor& cursor, const char* mode) {
    TIFFOpenOptions* options = NewOpenOptions(impl);
    TIFF* tif = TIFFClientOpenExt(impl.Path.c_str(), mode, &cursor, ReadFile, WriteFile, SeekFile,
                                  CloseFile, FileSize, MapFile, UnmapFile, options);
    TIFFOpenOptionsFree(options);
    if (tif) {
        TIFFSetFileno(tif, impl.Fd);
    }
    return tif;
}

} // namespace

unsigned TGPBitmap::Impl::CountFrames() {
    // On a handle of its own that reads instead of mapping: walking the chain of directories
    // through the mapping would leave a piece of every frame resident at once (the system maps
    // the pages around each directory read).
    TFileCursor cursor{this, 0};
    TIFF* counter = OpenTiff(*this, cursor, "rm");
    if (!counter) {
        return TIFFNumberOfDirectories(Tif);
    }
    const auto count = TIFFNumberOfDirectories(counter);
    // The count stops where the chain leads back to a directory read before: the last frame
    // then still names a next one. (A next one that cannot be read is an error instead.) What
    // reading the last frame's directory says is left to the frame's own turn.
    if (!HadError && count > 0) {
        const std::string messages = Messages;
        DirectoryLoop = TIFFSetDirectory(counter, static_cast<tdir_t>(count - 1)) &&
                        !TIFFLastDirectory(counter);
        Messages = messages;
        HadError = false;
    }
    TIFFClose(counter);
    return count;
}

void TGPBitmap::Impl::ReleaseMappedPages() noexcept {
    if (MapBase != nullptr) {
        ::madvise(MapBase, MapSize, MADV_DONTNEED);
    }
    DecodedSinceRelease = false;
    DirectoriesSinceRelease = 0;
}

void TGPBitmap::Impl::ReleaseBeforeNextFrame() noexcept {
    if (DecodedSinceRelease || DirectoriesSinceRelease >= DirectoriesPerRelease) {
        ReleaseMappedPages();
    }
}

// ---- TGPBitmap -------------------------------------------------------------------------------

std::uint64_t TGPBitmap::MaxPixels() {
    return gMaxFramePixels.load();
}

void TGPBitmap::SetMaxPixels(std::uint64_t n) {
    gMaxFramePixels.store(n);
}

TGPBitmap::TGPBitmap(const std::string& path, TReadBy readBy) : FImpl(std::make_unique<Impl>()) {
    SilenceGlobalHandlers();
    Impl& impl = *FImpl;
    impl.Path = path;
    if (path.empty()) {
        throw EGdipError(GpStatus::InvalidParameter, "no file name");
    }
    impl.Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (impl.Fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            throw EGdipError(GpStatus::FileNotFound, path + ": " + std::strerror(err));
        }
        throw EGdipError(GpStatus::Win32Error, path + ": " + std::strerror(err), err);
    }
    unsigned char magic[8] = {};
    ssize_t got = 0;
    while (got < 8) {
        ssize_t n = ::pread(impl.Fd, magic + got, static_cast<std::size_t>(8 - got), got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int err = errno;
            throw EGdipError(GpStatus::Win32Error, path + ": " + std::strerror(err), err);
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    const bool little =
        magic[0] == 'I' && magic[1] == 'I' && (magic[2] == 42 || magic[2] == 43) && magic[3] == 0;
    const bool big =
        magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
    if (got < 4 || (!little && !big)) {
        throw EGdipError(GpStatus::UnknownImageFormat, path + ": not a TIFF file");
    }
    if (got < 8) {
        throw EGdipError(GpStatus::GenericError, path + ": the TIFF header is cut short");
    }

    impl.Cursor = {&impl, 0};
    {
        TiffCallScope scope(&impl);
        impl.Mapped = readBy == TReadBy::rbMapping;
        impl.Tif = OpenTiff(impl, impl.Cursor, impl.Mapped ? "r" : "rm");
    }
    if (!impl.Tif) {
        impl.Fail(GpStatus::GenericError, "the TIFF file cannot be read");
    }
    TiffCallScope scope(&impl);
    impl.ResetMessages();
    impl.LoadActive();
}

TGPBitmap::~TGPBitmap() = default;

unsigned TGPBitmap::GetFrameCount(const std::string& dimension) {
    if (!SameDimension(dimension, FrameDimensionPage)) {
        return 0;
    }
    Impl& impl = *FImpl;
    if (!impl.Counted) {
        TiffCallScope scope(&impl);
        impl.ResetMessages();
        const auto count = impl.CountFrames();
        // A chain of frame directories that breaks off (a file cut short, a damaged offset)
        // must not pass for a file with fewer frames.
        if (impl.HadError) {
            impl.Fail(GpStatus::GenericError, "the frame directories cannot be read");
        }
        impl.FrameCount = count;
        impl.Counted = true;
    }
    return impl.FrameCount;
}

bool TGPBitmap::DirectoriesLoop() {
    GetFrameCount(FrameDimensionPage);
    return FImpl->DirectoryLoop;
}

void TGPBitmap::SelectActiveFrame(const std::string& dimension, unsigned index) {
    Impl& impl = *FImpl;
    if (!SameDimension(dimension, FrameDimensionPage) || index >= GetFrameCount(dimension)) {
        throw EGdipError(GpStatus::InvalidParameter, impl.Path + ": no page " +
                                                         std::to_string(index + 1) + " along " +
                                                         dimension);
    }
    TiffCallScope scope(&impl);
    impl.ResetMessages();
    // What was read for the frames before is not needed again.
    impl.ReleaseBeforeNextFrame();
    const unsigned previous = impl.Active;
    impl.Active = index;
    try {
        impl.LoadActive();
    } catch (...) {
        impl.Active = previous;
        try {
            impl.ResetMessages();
            impl.LoadActive();
        } catch (...) {
            // The previous frame was readable before; if it no longer is, the next call says so.
        }
        throw;
    }
}

void TGPBitmap::GetDimension(float& width, float& height) {
    const TFrameInfo& info = FImpl->Info;
    const bool swapped = info.Orientation >= 5;
    width = static_cast<float>(swapped ? info.Height : info.Width);
    height = static_cast<float>(swapped ? info.Width : info.Height);
}

const TFrameInfo& TGPBitmap::FrameInfo() const {
    return FImpl->Info;
}

void TGPBitmap::CheckPixelLimit() const {
    FImpl->CheckDecodable();
}

std::vector<std::uint8_t> TGPBitmap::RawStrip(std::uint32_t index) {
    Impl& impl = *FImpl;
    TiffCallScope scope(&impl);
    impl.ResetMessages();
    if (index >= impl.Info.StripCount) {
        throw EGdipError(GpStatus::InvalidParameter,
                         impl.Path + ": no strip " + std::to_string(index));
    }
    // Read from the descriptor rather than through libtiff's mapping: data handed on as it is
    // never becomes part of this process's memory, so passing frames through needs no
    // release of mapped pages (each release interrupts every thread of the process).
    int err = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(impl.Tif, index, &err);
    const std::uint64_t count = err == 0 ? TIFFGetStrileByteCountWithErr(impl.Tif, index, &err) : 0;
    struct stat st {};
    std::uint64_t end = 0;
    if (err != 0 || ::fstat(impl.Fd, &st) != 0 || __builtin_add_overflow(offset, count, &end) ||
        end > static_cast<std::uint64_t>(st.st_size)) {
        impl.Fail(GpStatus::GenericError,
                  "strip " + std::to_string(index) + " lies outside the file");
    }
    std::vector<std::uint8_t> data(narrow<std::size_t>(count));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::pread(impl.Fd, data.data() + got, data.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "the file ends first";
            impl.Fail(GpStatus::GenericError,
                      "strip " + std::to_string(index) + " cannot be read: " + reason);
        }
        got += static_cast<std::size_t>(n);
    }
    return data;
}

namespace {

/// The bytes of a tag of `count` bytes and a pointer (JPEGTables, ICC profile); empty when
/// absent.
std::vector<std::uint8_t> TagBytes(TGPBitmap::Impl& impl, std::uint32_t tag) {
    TiffCallScope scope(&impl);
    std::uint32_t count = 0;
    void* data = nullptr;
    if (!TIFFGetField(impl.Tif, tag, &count, &data) || !data || count == 0) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + count);
}

} // namespace

std::vector<std::uint8_t> TGPBitmap::JPEGTables() {
    if (FImpl->Info.Compression != COMPRESSION_JPEG) {
        return {};
    }
    return TagBytes(*FImpl, TIFFTAG_JPEGTABLES);
}

TFramePieces TGPBitmap::PieceLayout() {
    Impl& impl = *FImpl;
    TiffCallScope scope(&impl);
    TFramePieces pieces;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(impl.Tif, TIFFTAG_PLANARCONFIG, &planar);
    pieces.Planes = planar == PLANARCONFIG_SEPARATE ? impl.Info.SamplesPerPixel : 1;
    if (impl.Info.Tiled) {
        TIFFGetField(impl.Tif, TIFFTAG_TILEWIDTH, &pieces.PieceWidth);
        TIFFGetField(impl.Tif, TIFFTAG_TILELENGTH, &pieces.PieceHeight);
    } else {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(impl.Tif, TIFFTAG_ROWSPERSTRIP, &rows);
        pieces.PieceWidth = impl.Info.Width;
        pieces.PieceHeight = std::min(rows, impl.Info.Height);
    }
    return pieces;
}

std::vector<std::uint8_t> TGPBitmap::IccProfile() {
    return TagBytes(*FImpl, TIFFTAG_ICCPROFILE);
}

} // namespace pressglint
