// The converter's inputs by content: telling the kinds apart, JPEG files embedded with their
// own bytes (EXIF orientation applied to the page), BMP files through the bitmap code, PNG
// pixels (Inputs_png.cpp) stored as the conversion mode says, and directories.
#include "app/Inputs.h"

#include "app/FramePassthrough.h"
#include "engine/zkCstDocEng.h"
#include "engine/zkImageItems.h"
#include "engine/zkJPEGInfo.h"
#include "pdf/zkPDFEng.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Streams.h"
#include "platform/imaging/GdiPlus.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace pressglint {

namespace {

/// The first `count` bytes of `path` (fewer when it is shorter).
std::vector<std::uint8_t> ReadHead(const std::string& path, std::size_t count) {
    if (path.empty()) {
        throw EGdipError(GpStatus::InvalidParameter, "no file name");
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            throw EGdipError(GpStatus::FileNotFound, path + ": " + std::strerror(err));
        }
        throw EGdipError(GpStatus::Win32Error, path + ": " + std::strerror(err), err);
    }
    std::vector<std::uint8_t> head(count);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, head.data() + got, count - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw EGdipError(GpStatus::Win32Error, path + ": " + std::strerror(err), err);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

[[noreturn]] void Unknown(const std::string& path) {
    throw EGdipError(GpStatus::UnknownImageFormat, path + ": not a TIFF, JPEG, PNG or BMP file");
}

[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
    throw EGdipError(GpStatus::GenericError, path + ": " + what);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    try {
        TMemoryStream stream;
        stream.LoadFromFile(path);
        return stream.TakeData();
    } catch (const EStreamError& e) {
        throw EGdipError(GpStatus::Win32Error, path + ": " + e.Message());
    }
}

unsigned Be16(const std::uint8_t* p) {
    return (static_cast<unsigned>(p[0]) << 8) | p[1];
}

/// What the converter takes from a JPEG file's markers besides its frame header.
struct TJPEGMarkers {
    std::uint16_t Orientation = 1;
    double XResolution = 0, YResolution = 0;
    /// The embedded ICC profile (APP2 "ICC_PROFILE" chunks joined in their order); empty
    /// when there is none or its chunks do not make one whole.
    std::vector<std::uint8_t> IccProfile;
};

/// An APP2 segment's ICC chunk: its number (from 1), the count of chunks and its bytes.
struct TIccChunk {
    unsigned Number = 0, Count = 0;
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
};

/// The profile the chunks make: each number from 1 to the count exactly once, else empty.
std::vector<std::uint8_t> JoinIccChunks(std::vector<TIccChunk> chunks) {
    std::sort(chunks.begin(), chunks.end(),
              [](const TIccChunk& a, const TIccChunk& b) { return a.Number < b.Number; });
    std::vector<std::uint8_t> profile;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].Number != i + 1 || chunks[i].Count != chunks.size()) {
            return {};
        }
        profile.insert(profile.end(), chunks[i].Data, chunks[i].Data + chunks[i].Size);
    }
    return profile;
}

/// The orientation in an EXIF block (a TIFF structure after "Exif\0\0"), 1 when absent.
std::uint16_t ExifOrientation(const std::uint8_t* tiff, std::size_t size) {
    if (size < 8) {
        return 1;
    }
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) {
        return 1;
    }
    const auto u16 = [&](std::size_t at) -> unsigned {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? (std::uint32_t{u16(at + 2)} << 16) | u16(at)
                      : (std::uint32_t{u16(at)} << 16) | u16(at + 2);
    };
    const std::uint32_t ifd = u32(4);
    if (ifd > size - 2) {
        return 1;
    }
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        if (entry + 12 > size) {
            break;
        }
        // Orientation (274), one SHORT.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const unsigned v = u16(entry + 8);
            return v >= 1 && v <= 8 ? static_cast<std::uint16_t>(v) : 1;
        }
    }
    return 1;
}

/// Walks the segments before the first scan: the EXIF orientation and the JFIF density.
TJPEGMarkers ReadJPEGMarkers(const std::vector<std::uint8_t>& data) {
    TJPEGMarkers markers;
    std::vector<TIccChunk> icc;
    std::size_t pos = 2;
    while (pos + 4 <= data.size() && data[pos] == 0xFF) {
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const std::size_t length = Be16(&data[pos + 2]);
        if (length < 2 || pos + 2 + length > data.size()) {
            break;
        }
        const std::uint8_t* body = &data[pos + 4];
        const std::size_t size = length - 2;
        if (marker == 0xE1 && size > 6 && std::memcmp(body, "Exif\0\0", 6) == 0) {
            markers.Orientation = ExifOrientation(body + 6, size - 6);
        } else if (marker == 0xE0 && size >= 12 && std::memcmp(body, "JFIF\0", 5) == 0) {
            const unsigned units = body[7];
            const double x = Be16(body + 8), y = Be16(body + 10);
            if (units == 1 || units == 2) {
                const double factor = units == 2 ? 2.54 : 1.0;
                markers.XResolution = x * factor;
                markers.YResolution = y * factor;
            }
        } else if (marker == 0xE2 && size > 14 && std::memcmp(body, "ICC_PROFILE\0", 12) == 0) {
            icc.push_back({body[12], body[13], body + 14, size - 14});
        }
        pos += 2 + length;
    }
    markers.IccProfile = JoinIccChunks(std::move(icc));
    return markers;
}

/// Draws `bitmap` over `rect` stored as `mode` says: two-colour bitmaps (pf1bit) as Group 4
/// where nothing may be lost, gray ones (pf8bit) with one sample a pixel, the rest as RGB;
/// JPEG in the JPEG modes (gray as gray), in the window's mode (cmJPEG) through a JPEG at the
/// imaging service's quality first. Gray and RGB bitmaps are in the colour space of the ICC
/// `profile` of their file when there is one, except in the window's mode.
void DrawBitmapPage(TzkPDFEngine& engine, const TzkRect& rect, TBitmap& bitmap,
                    TConversionMode mode, std::vector<std::uint8_t> profile = {}) {
    TzkImageSettings& settings = engine.ImageSettings();
    const bool bilevel = bitmap.PixelFormat() == TPixelFormat::pf1bit;
    if (mode == TConversionMode::cmJPEG) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(FrameJPEGQuality);
        jpeg.Assign(bitmap);
        settings.SetOutputImageFormat(TzkOutputImageFormat::ifJPEG);
        settings.SetImagePixelFormat(TPixelFormat::pf24bit);
        engine.DrawImage(rect, jpeg);
        return;
    }
    if (bilevel && mode != TConversionMode::cmJPEGOnce) {
        settings.SetOutputImageFormat(TzkOutputImageFormat::ifCCITT4);
        settings.SetImagePixelFormat(TPixelFormat::pf24bit);
        engine.DrawImage(rect, bitmap);
        return;
    }
    if (bilevel) {
        bitmap.SetPixelFormat(TPixelFormat::pf8bit);
    }
    const bool gray = bitmap.PixelFormat() == TPixelFormat::pf8bit;
    if (!profile.empty() && !bilevel) {
        if (mode == TConversionMode::cmJPEGOnce) {
            DrawEncodedJPEG(engine, rect, bitmap, gray, std::move(profile));
        } else {
            engine.DrawImageDirect(rect, BitmapSamplesImage(bitmap, std::move(profile)));
        }
        return;
    }
    settings.SetOutputImageFormat(mode == TConversionMode::cmJPEGOnce
                                      ? TzkOutputImageFormat::ifJPEG
                                      : TzkOutputImageFormat::ifBMP);
    settings.SetImagePixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    engine.DrawImage(rect, bitmap);
}

/// A loaded BMP as the converter stores it: black-and-white files as pf1bit (0 black), gray
/// palettes as pf8bit gray, everything else as pf24bit.
void NormaliseBitmap(TBitmap& bitmap) {
    const std::vector<TColor>& palette = bitmap.Palette();
    if (bitmap.PixelFormat() == TPixelFormat::pf1bit && palette.size() == 2 &&
        ((palette[0] == clBlack && palette[1] == clWhite) ||
         (palette[0] == clWhite && palette[1] == clBlack))) {
        if (palette[0] == clWhite) {
            for (int y = 0; y < bitmap.Height(); ++y) {
                std::uint8_t* row = bitmap.ScanLine(y);
                for (std::size_t i = 0; i < bitmap.Stride(); ++i) {
                    row[i] = static_cast<std::uint8_t>(~row[i]);
                }
            }
            bitmap.Palette() = {clBlack, clWhite};
        }
        return;
    }
    if (bitmap.PixelFormat() == TPixelFormat::pf8bit && bitmap.IsGrayscale()) {
        return;
    }
    bool gray = bitmap.PixelFormat() == TPixelFormat::pf4bit ||
                bitmap.PixelFormat() == TPixelFormat::pf8bit;
    for (const TColor c : palette) {
        gray = gray && GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
    }
    bitmap.SetPixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
}

/// The signed little-endian 32-bit field at `at` of a BMP header.
std::int32_t Le32(const std::vector<std::uint8_t>& head, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(head[at]) |
                                     (static_cast<std::uint32_t>(head[at + 1]) << 8) |
                                     (static_cast<std::uint32_t>(head[at + 2]) << 16) |
                                     (static_cast<std::uint32_t>(head[at + 3]) << 24));
}

/// The resolution a BMP header gives (pixels per metre), in pixels per inch.
std::pair<double, double> BMPResolution(const std::vector<std::uint8_t>& head) {
    if (head.size() < 46) {
        return {0, 0};
    }
    return {Le32(head, 38) * 0.0254, Le32(head, 42) * 0.0254};
}

void LoadBMPFile(const std::string& path, TBitmap& bitmap) {
    // The pixel limit holds before anything is allocated, as for the other kinds.
    const std::vector<std::uint8_t> head = ReadHead(path, 26);
    if (head.size() == 26) {
        const std::int64_t width = Le32(head, 18), height = Le32(head, 22);
        CheckFramePixels(path, static_cast<std::uint64_t>(std::abs(width)),
                         static_cast<std::uint64_t>(std::abs(height)));
    }
    try {
        TFileStream stream(path, TFileMode::fmOpenRead);
        bitmap.LoadFromStream(stream);
    } catch (const EInvalidGraphic& e) {
        Damaged(path, e.Message());
    } catch (const EOutOfResources& e) {
        throw EGdipError(GpStatus::OutOfMemory, path + ": " + e.Message());
    } catch (const EStreamError& e) {
        throw EGdipError(GpStatus::Win32Error, path + ": " + e.Message());
    }
    NormaliseBitmap(bitmap);
}

void AddJPEGPage(TConvertedDocument& document, const std::string& path) {
    std::vector<std::uint8_t> data = ReadWholeFile(path);
    TzkJPEGInfo info;
    try {
        info = ReadJPEGInfo(data.data(), data.size());
    } catch (const ExInvalidImageFormat&) {
        Damaged(path, "not a JPEG a PDF can hold (8 bits a sample, Huffman coded, 1, 3 or 4 "
                      "components)");
    }
    CheckFramePixels(path, static_cast<std::uint64_t>(info.Width),
                     static_cast<std::uint64_t>(info.Height));
    const TJPEGMarkers markers = ReadJPEGMarkers(data);
    const bool turned = markers.Orientation >= 5;
    const TConversionOptions& options = document.Options();
    const TPageBox box = document.BeginPage(
        PageBoxFor(turned ? info.Height : info.Width, turned ? info.Width : info.Height,
                   turned ? markers.YResolution : markers.XResolution,
                   turned ? markers.XResolution : markers.YResolution, options.PageSize),
        path, 0);
    TzkPDFEngine& engine = document.Engine();
    // The data goes in as it is; the page shows it turned as the camera meant.
    engine.ImageSettings().SetOrientation(markers.Orientation);
    engine.ImageSettings().SetStretch(true);
    const bool gray = info.Components == 1;
    auto stream = std::make_shared<TMemoryStream>(std::move(data));
    const TzkRect rect = zkRect(0, 0, box.Width, box.Height);
    if (markers.IccProfile.empty() && info.Components == 4 && engine.IsArchival()) {
        // PDF/A under the sRGB output intent holds no device CMYK: decoded to RGB, encoded
        // once as JPEG.
        TBitmap bitmap;
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(stream->Data());
        jpeg.DecodeTo(bitmap);
        DrawEncodedJPEG(engine, rect, bitmap, false, {});
    } else if (markers.IccProfile.empty()) {
        engine.DrawJPEGDirect(rect, info.Width, info.Height, *stream);
    } else {
        // The same bytes, their colours given by the profile they carry (a reader takes the
        // colour space from the image dictionary, not from the data).
        engine.DrawImageDirect(rect, JpegImage(stream->Data(), markers.IccProfile));
    }
    engine.ImageSettings().SetOrientation(1);
    // Thumbnails are made from the decoded data (CMYK as RGB).
    document.PageDrawn({.Source = path,
                        .Frame = 0,
                        .Gray = gray,
                        .Orientation = markers.Orientation,
                        .Decode =
                            [stream](TBitmap& target) {
                                TJPEGImage jpeg;
                                jpeg.LoadFromBytes(stream->Data());
                                jpeg.DecodeTo(target);
                            },
                        .Recognised = {}});
}

/// Adds the page of `bitmap` (decoded from `path`, with the file's ICC `profile` if any).
/// When `direct` has data (the file's own encoded image), that goes into the PDF in place of
/// `bitmap`, which still gives the thumbnail.
void AddBitmapPage(TConvertedDocument& document, const std::string& path, TBitmap& bitmap,
                   double xres, double yres, std::vector<std::uint8_t> profile = {},
                   TzkDirectImage direct = {}) {
    const TConversionOptions& options = document.Options();
    const TPageBox box = document.BeginPage(
        PageBoxFor(bitmap.Width(), bitmap.Height(), xres, yres, options.PageSize), path, 0);
    const bool gray = bitmap.PixelFormat() != TPixelFormat::pf24bit;
    const TzkRect rect = zkRect(0, 0, box.Width, box.Height);
    if (direct.Data.empty()) {
        DrawBitmapPage(document.Engine(), rect, bitmap, options.Mode, std::move(profile));
    } else {
        direct.IccProfile = std::move(profile);
        document.Engine().DrawImageDirect(rect, std::move(direct));
    }
    document.PageDrawn({.Source = path,
                        .Frame = 0,
                        .Gray = gray,
                        .Decode =
                            [&bitmap](TBitmap& t) {
                                t.Assign(bitmap);
                                t.SetPixelFormat(TPixelFormat::pf24bit);
                            },
                        .Recognised = {}});
}

} // namespace

TInputKind InputKindOf(const std::uint8_t* head, std::size_t size) {
    const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        return size >= magic.size() && std::equal(magic.begin(), magic.end(), head);
    };
    if (starts({'I', 'I', 42, 0}) || starts({'I', 'I', 43, 0}) || starts({'M', 'M', 0, 42}) ||
        starts({'M', 'M', 0, 43})) {
        return TInputKind::ikTIFF;
    }
    if (starts({0xFF, 0xD8, 0xFF})) {
        return TInputKind::ikJPEG;
    }
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return TInputKind::ikPNG;
    }
    if (starts({'B', 'M'}) && size >= 18) {
        return TInputKind::ikBMP;
    }
    return TInputKind::ikUnknown;
}

TInputKind InputKindOfFile(const std::string& path) {
    const std::vector<std::uint8_t> head = ReadHead(path, 18);
    return InputKindOf(head.data(), head.size());
}

void CheckFramePixels(const std::string& path, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t limit = TGPBitmap::MaxPixels();
    if (width * height > limit) {
        throw EGdipError(GpStatus::OutOfMemory, path + ": page 1 of " + std::to_string(width) +
                                                    " x " + std::to_string(height) +
                                                    " pixels exceeds the limit of " +
                                                    std::to_string(limit) + " pixels");
    }
}

TInputPages InputPagesOf(const std::string& path) {
    TInputPages pages;
    pages.Kind = InputKindOfFile(path);
    switch (pages.Kind) {
    case TInputKind::ikTIFF:
        pages.TiffFrames = TiffPageFrames(path);
        pages.Count = static_cast<unsigned>(pages.TiffFrames.size());
        return pages;
    case TInputKind::ikJPEG:
    case TInputKind::ikPNG:
    case TInputKind::ikBMP:
        pages.Count = 1;
        return pages;
    case TInputKind::ikUnknown:
        break;
    }
    Unknown(path);
}

void AddInputPages(TConvertedDocument& document, const std::string& path,
                   const TInputPages& counted) {
    const TInputKind kind = counted.Kind;
    if (kind == TInputKind::ikTIFF) {
        AddTiffPages(document, path, counted.TiffFrames);
        return;
    }
    if (kind == TInputKind::ikUnknown) {
        Unknown(path);
    }
    try {
        if (kind == TInputKind::ikJPEG) {
            AddJPEGPage(document, path);
            return;
        }
        TBitmap bitmap;
        if (kind == TInputKind::ikPNG) {
            // Decoded in any case: damaged data fails here, and thumbnails are made from it.
            TDecodedImage image = DecodePNGFile(path, bitmap);
            const TConversionMode mode = document.Options().Mode;
            TzkDirectImage direct;
            if (mode == TConversionMode::cmAuto || mode == TConversionMode::cmLossless) {
                // The file's own compressed rows go into the PDF: exact, and nothing to deflate.
                direct = PNGDirectImage(path);
            }
            AddBitmapPage(document, path, bitmap, image.XResolution, image.YResolution,
                          std::move(image.IccProfile), std::move(direct));
        } else {
            LoadBMPFile(path, bitmap);
            const auto [xres, yres] = BMPResolution(ReadHead(path, 46));
            AddBitmapPage(document, path, bitmap, xres, yres);
        }
    } catch (...) {
        document.PageFailed(path, 0, std::current_exception());
    }
}

std::vector<std::string> ImageFilesIn(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(typeError)) {
            continue;
        }
        const std::string path = it->path().string();
        try {
            if (InputKindOfFile(path) != TInputKind::ikUnknown) {
                files.push_back(path);
            }
        } catch (const EGdipError&) {
            // A file that cannot be read is no image file of the directory.
        }
    }
    if (ec) {
        throw EGdipError(GpStatus::Win32Error, dir + ": " + ec.message(), ec.value());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace pressglint
