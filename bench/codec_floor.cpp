// The codec floor of the window's road: for every frame of a TIFF file only the codec work
// the conversion cannot avoid - libtiff decodes the frame, TurboJPEG encodes it at quality 75
// (the per-frame JPEG), decodes that into 24-bit rows (the rendered page image) and encodes
// those at quality 100 (the image XObject); the bytes are appended to the output file. No PDF,
// no engine, buffers reused from frame to frame.
//
//   pressglint-codec-floor INPUT.tiff OUTPUT
#include <tiffio.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct TjCloser {
    void operator()(void* h) const { tjDestroy(h); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "pressglint-codec-floor: %s\n", message.c_str());
    std::exit(1);
}

/// A TurboJPEG output buffer of the worst-case size, grown when a frame needs more. Only the
/// bytes written are ever touched.
struct TjBuffer {
    unsigned char* Data = nullptr;
    unsigned long Capacity = 0;
    TjBuffer() = default;
    TjBuffer(const TjBuffer&) = delete;
    TjBuffer& operator=(const TjBuffer&) = delete;
    ~TjBuffer() { tjFree(Data); }
    void Reserve(unsigned long size) {
        if (size > Capacity) {
            tjFree(Data);
            Data = tjAlloc(static_cast<int>(size));
            if (!Data) {
                Fail("out of memory");
            }
            Capacity = size;
        }
    }
};

/// The frame's pixels in the form the first JPEG encoding takes: gray or RGB rows.
struct TFrame {
    int Width = 0, Height = 0;
    int PixelFormat = TJPF_GRAY;
    int Pitch = 0;
    std::vector<unsigned char> Rows;
};

/// 8 gray bytes for each value of a byte of 1-bit pixels.
std::array<std::array<unsigned char, 8>, 256> ExpandTable(bool zeroIsBlack) {
    std::array<std::array<unsigned char, 8>, 256> table{};
    for (int b = 0; b < 256; ++b) {
        for (int i = 0; i < 8; ++i) {
            const bool one = (b & (0x80 >> i)) != 0;
            table[b][i] = static_cast<unsigned char>(one == zeroIsBlack ? 255 : 0);
        }
    }
    return table;
}

void ReadStrips(TIFF* tif, unsigned char* dest, std::size_t rowBytes, std::uint32_t height,
                std::vector<unsigned char>& strip) {
    std::uint32_t perStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
    perStrip = std::max<std::uint32_t>(1, std::min(perStrip, height));
    strip.resize(rowBytes * perStrip);
    for (std::uint32_t row = 0; row < height; row += perStrip) {
        const std::uint32_t n = std::min(perStrip, height - row);
        const tmsize_t want = static_cast<tmsize_t>(rowBytes * n);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, row, 0), strip.data(), want) < want) {
            Fail("a strip cannot be decoded");
        }
        std::memcpy(dest + rowBytes * row, strip.data(), static_cast<std::size_t>(want));
    }
}

void DecodeFrame(TIFF* tif, TFrame& frame, std::vector<unsigned char>& scratch) {
    std::uint32_t w = 0, h = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE;
    std::uint16_t planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    frame.Width = static_cast<int>(w);
    frame.Height = static_cast<int>(h);
    const bool gray = spp == 1 && (photometric == PHOTOMETRIC_MINISBLACK ||
                                   photometric == PHOTOMETRIC_MINISWHITE);
    const bool simple = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG;

    if (simple && gray && bps == 1) {
        frame.PixelFormat = TJPF_GRAY;
        frame.Pitch = static_cast<int>(w);
        frame.Rows.resize(std::size_t{w} * h);
        const std::size_t packed = (std::size_t{w} + 7) / 8;
        std::vector<unsigned char> bits(packed * h);
        ReadStrips(tif, bits.data(), packed, h, scratch);
        static const auto blackZero = ExpandTable(true), whiteZero = ExpandTable(false);
        const auto& table = photometric == PHOTOMETRIC_MINISBLACK ? blackZero : whiteZero;
        for (std::uint32_t y = 0; y < h; ++y) {
            const unsigned char* src = bits.data() + packed * y;
            unsigned char* dst = frame.Rows.data() + std::size_t{w} * y;
            for (std::uint32_t x = 0; x < w; x += 8) {
                const auto& eight = table[src[x / 8]];
                std::memcpy(dst + x, eight.data(), std::min<std::uint32_t>(8, w - x));
            }
        }
        return;
    }
    if (simple && gray && bps == 8) {
        frame.PixelFormat = TJPF_GRAY;
        frame.Pitch = static_cast<int>(w);
        frame.Rows.resize(std::size_t{w} * h);
        ReadStrips(tif, frame.Rows.data(), w, h, scratch);
        if (photometric == PHOTOMETRIC_MINISWHITE) {
            for (unsigned char& p : frame.Rows) {
                p = static_cast<unsigned char>(255 - p);
            }
        }
        return;
    }
    const bool jpegYCbCr = compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR;
    if (simple && bps == 8 && spp == 3 && (photometric == PHOTOMETRIC_RGB || jpegYCbCr)) {
        if (jpegYCbCr) {
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        frame.PixelFormat = TJPF_RGB;
        frame.Pitch = static_cast<int>(w) * 3;
        frame.Rows.resize(std::size_t{w} * 3 * h);
        ReadStrips(tif, frame.Rows.data(), std::size_t{w} * 3, h, scratch);
        return;
    }
    // Anything else through libtiff's general RGBA decoder.
    frame.PixelFormat = TJPF_RGBX;
    frame.Pitch = static_cast<int>(w) * 4;
    frame.Rows.resize(std::size_t{w} * 4 * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<std::uint32_t*>(frame.Rows.data()),
                                   ORIENTATION_TOPLEFT, 0)) {
        Fail("a frame cannot be decoded");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pressglint-codec-floor INPUT.tiff OUTPUT\n");
        return 2;
    }
    TIFFSetWarningHandler(nullptr);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(argv[1], "r"));
    if (!tif) {
        Fail(std::string("cannot open ") + argv[1]);
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(argv[2], "wb"));
    if (!out) {
        Fail(std::string("cannot create ") + argv[2]);
    }
    std::unique_ptr<void, TjCloser> encoder(tjInitCompress());
    std::unique_ptr<void, TjCloser> decoder(tjInitDecompress());
    if (!encoder || !decoder) {
        Fail("TurboJPEG cannot start");
    }

    TFrame frame;
    std::vector<unsigned char> scratch, rendered;
    // TurboJPEG's own buffers, grown when a frame needs more and reused otherwise; only the
    // bytes written are ever touched.
    TjBuffer first, second;
    int frames = 0;
    do {
        DecodeFrame(tif.get(), frame, scratch);
        const int w = frame.Width, h = frame.Height;
        // Encode at 75 (gray frames stay one component, colour is 4:2:0).
        const int subsamp = frame.PixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
        first.Reserve(tjBufSize(w, h, subsamp));
        unsigned long firstSize = first.Capacity;
        if (tjCompress2(encoder.get(), frame.Rows.data(), w, frame.Pitch, h, frame.PixelFormat,
                        &first.Data, &firstSize, subsamp, 75, TJFLAG_NOREALLOC) != 0) {
            Fail(tjGetErrorStr2(encoder.get()));
        }
        // Decode into 24-bit rows.
        rendered.resize(std::size_t(w) * 3 * h);
        if (tjDecompress2(decoder.get(), first.Data, firstSize, rendered.data(), w, w * 3, h,
                          TJPF_BGR, 0) != 0) {
            Fail(tjGetErrorStr2(decoder.get()));
        }
        // Encode at 100, full colour resolution.
        second.Reserve(tjBufSize(w, h, TJSAMP_444));
        unsigned long secondSize = second.Capacity;
        if (tjCompress2(encoder.get(), rendered.data(), w, w * 3, h, TJPF_BGR, &second.Data,
                        &secondSize, TJSAMP_444, 100, TJFLAG_NOREALLOC) != 0) {
            Fail(tjGetErrorStr2(encoder.get()));
        }
        const unsigned char* secondData = second.Data;
        if (std::fwrite(secondData, 1, secondSize, out.get()) != secondSize) {
            Fail("cannot write the output");
        }
        ++frames;
    } while (TIFFReadDirectory(tif.get()));
    if (std::fclose(out.release()) != 0) {
        Fail("cannot write the output");
    }
    std::printf("%d frames\n", frames);
    return 0;
}
