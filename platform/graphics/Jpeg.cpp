#include "platform/graphics/Jpeg.h"

#include "platform/Narrow.h"
#include "platform/graphics/BitmapRows.h"

#include <turbojpeg.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pressglint {

namespace {

struct HandleDeleter {
    void operator()(void* h) const {
        if (h) {
            tjDestroy(h);
        }
    }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

// One decompressor per thread, made on first use.
tjhandle Decompressor() {
    thread_local Handle handle(tjInitDecompress());
    if (!handle) {
        throw EJPEG("JPEG error: cannot initialise the decoder");
    }
    return handle.get();
}

std::string CodecText(tjhandle h) {
    const char* text = tjGetErrorStr2(h);
    return text ? text : "unknown error";
}

struct HeaderInfo {
    int Width = 0, Height = 0, Subsamp = 0, Colorspace = 0;
};

HeaderInfo ReadHeader(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        throw EJPEG("JPEG error #53: not a JPEG image");
    }
    HeaderInfo info;
    tjhandle h = Decompressor();
    if (tjDecompressHeader3(h, bytes.data(), narrow<unsigned long>(bytes.size()), &info.Width,
                            &info.Height, &info.Subsamp, &info.Colorspace) != 0) {
        throw EJPEG("JPEG error: " + CodecText(h));
    }
    if (info.Width <= 0 || info.Height <= 0) {
        throw EJPEG("JPEG error: the image has no pixels");
    }
    return info;
}

/// Whether an APP14 "Adobe" segment comes before the first scan. Four-component data with
/// one stores its inks inverted (0 is full ink), as the files that carry it are written.
bool HasAdobeMarker(const std::vector<std::uint8_t>& bytes) {
    std::size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        const std::uint8_t marker = bytes[pos + 1];
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            return false;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2; // no length
            continue;
        }
        const std::size_t length = (std::size_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
        if (marker == 0xEE && length >= 7 && pos + 9 <= bytes.size() &&
            std::memcmp(&bytes[pos + 4], "Adobe", 5) == 0) {
            return true;
        }
        pos += 2 + length;
    }
    return false;
}

struct TjBuffer {
    unsigned char* Data = nullptr;
    ~TjBuffer() { tjFree(Data); }
};

} // namespace

void TJPEGImage::SetCompressionQuality(int q) {
    if (q < 1 || q > 100) {
        throw EJPEG("JPEG error: compression quality " + std::to_string(q) + " is outside 1..100");
    }
    FQuality = q;
}

void TJPEGImage::LoadFromBytes(std::vector<std::uint8_t> bytes) {
    HeaderInfo info = ReadHeader(bytes);
    FData = std::move(bytes);
    FWidth = info.Width;
    FHeight = info.Height;
    FGrayscale = info.Colorspace == TJCS_GRAY;
    FInks = info.Colorspace == TJCS_CMYK || info.Colorspace == TJCS_YCCK;
    FInvertedInks = FInks && HasAdobeMarker(FData);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    const std::int64_t remaining = stream.Size() - stream.Position();
    if (remaining < 0) {
        throw EJPEG("JPEG error #53: not a JPEG image");
    }
    std::vector<std::uint8_t> bytes(narrow<std::size_t>(remaining));
    stream.ReadBuffer(bytes.data(), bytes.size());
    LoadFromBytes(std::move(bytes));
}

void TJPEGImage::SaveToStream(TStream& stream) const {
    stream.Write(FData.data(), FData.size());
}

std::vector<std::uint8_t> TJPEGImage::TakeData() {
    std::vector<std::uint8_t> out = std::move(FData);
    FData.clear();
    FWidth = 0;
    FHeight = 0;
    FInks = FInvertedInks = false;
    return out;
}

std::unique_ptr<TGraphic> TJPEGImage::NewInstance() const {
    auto image = std::make_unique<TJPEGImage>();
    image->FQuality = FQuality;
    return image;
}

void TJPEGImage::Assign(const TGraphic& source) {
    if (&source == this) {
        return;
    }
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        FData = jpeg->FData;
        FWidth = jpeg->FWidth;
        FHeight = jpeg->FHeight;
        FGrayscale = jpeg->FGrayscale;
        FInks = jpeg->FInks;
        FInvertedInks = jpeg->FInvertedInks;
        FQuality = jpeg->FQuality;
        return;
    }
    if (const auto* bmp = dynamic_cast<const TBitmap*>(&source)) {
        EncodeFrom(*bmp);
        return;
    }
    if (source.Empty()) {
        FData.clear();
        FWidth = FHeight = 0;
        FInks = FInvertedInks = false;
        return;
    }
    TBitmap rendered;
    rendered.Assign(source);
    EncodeFrom(rendered);
}

namespace {

struct TEncodeErrors {
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
    char Message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void OnEncodeError(j_common_ptr c) {
    auto* errors = reinterpret_cast<TEncodeErrors*>(c->err);
    (*c->err->format_message)(c, errors->Message);
    std::longjmp(errors->Jump, 1);
}

void OnEncodeMessage(j_common_ptr) {}

} // namespace

std::vector<std::uint8_t> EncodeJpegRows(const std::uint8_t* rows, std::size_t stride, int width,
                                         int height, TJpegRows format, int quality, bool gray) {
    // libjpeg rather than TurboJPEG's one call: the same quantization, sampling and DCT, and
    // Huffman tables made for the image (optimize_coding), which TurboJPEG 2 does not offer.
    jpeg_compress_struct c{};
    TEncodeErrors errors;
    c.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = OnEncodeError;
    errors.Manager.output_message = OnEncodeMessage;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.Jump)) {
        jpeg_destroy_compress(&c);
        std::free(out);
        throw EJPEG(std::string("JPEG error: ") + errors.Message);
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = narrow<JDIMENSION>(width);
    c.image_height = narrow<JDIMENSION>(height);
    switch (format) {
    case TJpegRows::jrGray:
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
        break;
    case TJpegRows::jrBGR:
        c.input_components = 3;
        c.in_color_space = JCS_EXT_BGR;
        break;
    case TJpegRows::jrBGRX:
        c.input_components = 4;
        c.in_color_space = JCS_EXT_BGRX;
        break;
    case TJpegRows::jrCMYK:
        c.input_components = 4;
        c.in_color_space = JCS_CMYK;
        break;
    }
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    // The DCT TurboJPEG picks (the fast one below quality 96): the pixels it made before.
    c.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_IFAST;
    c.optimize_coding = TRUE;
    if (gray && format != TJpegRows::jrGray && format != TJpegRows::jrCMYK) {
        jpeg_set_colorspace(&c, JCS_GRAYSCALE); // the luminance of the colour rows
    } else if (format == TJpegRows::jrCMYK) {
        // Every ink at full resolution; the Adobe marker jpeg_set_defaults asks for says the
        // inks are stored inverted, as the caller gives them.
        for (int i = 0; i < 4; ++i) {
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        }
    } else if (!gray && format != TJpegRows::jrGray) {
        // High qualities keep full colour resolution; below, chroma is halved both ways (the
        // usual baseline choice).
        const int factor = quality >= 90 ? 1 : 2;
        c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = factor;
        for (int i = 1; i < 3; ++i) {
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // libjpeg takes the row pointer as non-const; it does not write through it.
        JSAMPROW row = const_cast<JSAMPROW>(rows + std::size_t{c.next_scanline} * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

void TJPEGImage::EncodeFrom(const TBitmap& source) {
    if (source.Empty()) {
        throw EJPEG("JPEG error: cannot encode an empty bitmap");
    }
    const TBitmap* rows = &source;
    TJpegRows pixelFormat = TJpegRows::jrBGR;
    TBitmap converted;
    switch (source.PixelFormat()) {
    case TPixelFormat::pf24bit:
    case TPixelFormat::pfDevice:
        break;
    case TPixelFormat::pf32bit:
        pixelFormat = TJpegRows::jrBGRX;
        break;
    default:
        if (source.PixelFormat() == TPixelFormat::pf8bit && FGrayscale &&
            bitmaprows::IsGrayRamp(source.Palette())) {
            pixelFormat = TJpegRows::jrGray;
            break;
        }
        // Other formats go through 24-bit rows once.
        converted.Assign(source);
        converted.SetPixelFormat(TPixelFormat::pf24bit);
        rows = &converted;
        break;
    }
    FData = EncodeJpegRows(rows->ScanLine(0), rows->Stride(), rows->Width(), rows->Height(),
                           pixelFormat, FQuality, FGrayscale);
    FWidth = rows->Width();
    FHeight = rows->Height();
    FInks = FInvertedInks = false;
}

void TJPEGImage::DecodeTo(TBitmap& target, bool keepGray) const {
    if (FData.empty()) {
        throw EJPEG("JPEG error: the image is empty");
    }
    const bool gray = keepGray && FGrayscale;
    // Drop the old pixels first so that nothing is copied, then decode into the new rows.
    target.SetSize(0, 0);
    target.SetPixelFormat(gray ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
    if (gray) {
        target.Palette() = bitmaprows::GrayRamp();
    }
    target.SetSize(FWidth, FHeight);
    Decompress(target.ScanLine(0), target.Stride(), gray);
}

void TJPEGImage::Decompress(std::uint8_t* rows, std::size_t pitch, bool gray) const {
    if (FInks) {
        DecompressInks(rows, pitch);
        return;
    }
    tjhandle h = Decompressor();
    if (tjDecompress2(h, FData.data(), narrow<unsigned long>(FData.size()), rows, FWidth,
                      narrow<int>(pitch), FHeight, gray ? TJPF_GRAY : TJPF_BGR, 0) != 0 &&
        tjGetErrorCode(h) != TJERR_WARNING) {
        // A warning (data that ends early, for one) still leaves a usable image.
        throw EJPEG("JPEG error: " + CodecText(h));
    }
}

void TJPEGImage::DecompressInks(std::uint8_t* rows, std::size_t pitch) const {
    const std::size_t width = static_cast<std::size_t>(FWidth);
    std::vector<std::uint8_t> inks(width * 4 * static_cast<std::size_t>(FHeight));
    tjhandle h = Decompressor();
    if (tjDecompress2(h, FData.data(), narrow<unsigned long>(FData.size()), inks.data(), FWidth,
                      narrow<int>(width * 4), FHeight, TJPF_CMYK, 0) != 0 &&
        tjGetErrorCode(h) != TJERR_WARNING) {
        throw EJPEG("JPEG error: " + CodecText(h));
    }
    // What is left of white under an ink, 0-255: the stored value itself when inverted.
    const auto paper = [inverted = FInvertedInks](unsigned v) { return inverted ? v : 255u - v; };
    for (int y = 0; y < FHeight; ++y) {
        const std::uint8_t* in = inks.data() + static_cast<std::size_t>(y) * width * 4;
        std::uint8_t* out = rows + static_cast<std::size_t>(y) * pitch;
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
            const unsigned k = paper(in[3]);
            // Rows are blue, green, red; C, M and Y take away red, green and blue.
            out[0] = static_cast<std::uint8_t>((paper(in[2]) * k + 127) / 255);
            out[1] = static_cast<std::uint8_t>((paper(in[1]) * k + 127) / 255);
            out[2] = static_cast<std::uint8_t>((paper(in[0]) * k + 127) / 255);
        }
    }
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& dest) const {
    if (Empty()) {
        return;
    }
    TBitmap& target = canvas.Target();
    // At natural size onto 24-bit rows with a plain copy, decode straight into the target.
    if (canvas.CopyMode() == TCopyMode::cmSrcCopy && dest.Width() == FWidth &&
        dest.Height() == FHeight && dest.Left >= 0 && dest.Top >= 0 &&
        dest.Right <= target.Width() && dest.Bottom <= target.Height() &&
        target.PixelFormat() == TPixelFormat::pf24bit) {
        Decompress(target.ScanLine(dest.Top) + static_cast<std::size_t>(dest.Left) * 3,
                   target.Stride(), false);
        return;
    }
    TBitmap decoded;
    DecodeTo(decoded);
    decoded.Draw(canvas, dest);
}

} // namespace pressglint
