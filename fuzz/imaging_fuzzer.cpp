// Fuzz target: the imaging layer on arbitrary bytes. Opens the bytes as a TIFF file, counts the
// frames, and for every frame selects it, measures it, decodes it (as 24-bit rows, as samples
// and, when bilevel, as bits), reads its raw strips and saves it as JPEG; every error must be
// an EGdipError (or another Pressglint error) and every success must be consistent: the JPEG
// and the samples have the frame's size, and a bilevel frame decodes to the same black and
// white pixels through both decoders.
#include "fuzz/FuzzSupport.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Streams.h"
#include "platform/imaging/GdiPlus.h"

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <memory>

using namespace pressglint;

namespace {

// Frames are decoded at most this large, so one input stays fast; the limit itself is a
// tested path (OutOfMemory before allocating).
constexpr std::uint64_t CMaxPixels = std::uint64_t{1} << 18;

bool BlackInBilevel(const TBitmap& b, int x, int y) {
    return (b.ScanLine(y)[x >> 3] & (0x80u >> (x & 7))) == 0;
}

void CompareBilevel(const TBitmap& bilevel, const TBitmap& rgb) {
    FUZZ_CHECK(bilevel.Width() == rgb.Width() && bilevel.Height() == rgb.Height(),
               "the two decoders disagree on the size");
    for (int y = 0; y < rgb.Height(); ++y) {
        const std::uint8_t* p = rgb.ScanLine(y);
        for (int x = 0; x < rgb.Width(); ++x, p += 3) {
            FUZZ_CHECK((p[0] == 0 || p[0] == 255) && p[0] == p[1] && p[1] == p[2],
                       "a bilevel frame decoded to a colour that is neither black nor white");
            FUZZ_CHECK((p[0] == 0) == BlackInBilevel(bilevel, x, y),
                       "the decoders disagree at " + std::to_string(x) + "," + std::to_string(y));
        }
    }
}

void ExerciseFrame(TGPBitmap& image, const std::string& jpegPath, bool saveFile) {
    float w = 0, h = 0;
    image.GetDimension(w, h);
    FUZZ_CHECK(w >= 1 && h >= 1, "a selected frame has no size");
    const TFrameInfo info = image.FrameInfo();

    for (std::uint32_t i = 0; i < info.StripCount && i < 4; ++i) {
        try {
            (void)image.RawStrip(i);
        } catch (const Exception&) {
        }
    }
    (void)image.JPEGTables();

    auto rgb = std::make_unique<TBitmap>();
    try {
        image.DecodeFrame(*rgb);
        FUZZ_CHECK(rgb->Width() == static_cast<int>(w) && rgb->Height() == static_cast<int>(h),
                   "the decoded frame does not have the measured size");
    } catch (const Exception&) {
        rgb.reset();
    }

    if (image.SamplesReadable()) {
        try {
            TFrameSamples samples;
            samples.RowLead = 1;
            image.DecodeSamples(samples);
            FUZZ_CHECK(samples.Width == static_cast<std::uint32_t>(w) &&
                           samples.Height == static_cast<std::uint32_t>(h),
                       "the samples do not have the measured size");
            FUZZ_CHECK(samples.Data.size() ==
                           (samples.RowLead + samples.RowBytes) * std::size_t{samples.Height},
                       "the samples do not fill their rows");
        } catch (const Exception&) {
        }
    }

    if (info.Bilevel()) {
        try {
            TBitmap bilevel;
            image.DecodeBilevel(bilevel);
            FUZZ_CHECK(bilevel.Width() == static_cast<int>(w) &&
                           bilevel.Height() == static_cast<int>(h),
                       "the bilevel frame does not have the measured size");
            if (rgb && (info.Photometric == PHOTOMETRIC_MINISWHITE ||
                        info.Photometric == PHOTOMETRIC_MINISBLACK)) {
                CompareBilevel(bilevel, *rgb);
            }
        } catch (const Exception&) {
        }
    }

    if (!rgb) {
        return; // the JPEG save decodes the same way and fails the same way
    }
    TMemoryStream stream;
    try {
        image.SaveToJPEGStream(stream);
    } catch (const Exception&) {
        return;
    }
    // What was decoded once must save and load again.
    try {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(stream.TakeData());
        FUZZ_CHECK(jpeg.Width() == static_cast<int>(w) && jpeg.Height() == static_cast<int>(h),
                   "the saved JPEG does not have the frame's size");
        if (saveFile) {
            image.SaveToJPEGFile(jpegPath);
            TJPEGImage fromFile;
            fromFile.LoadFromFile(jpegPath);
            FUZZ_CHECK(fromFile.Width() == jpeg.Width() && fromFile.Height() == jpeg.Height(),
                       "the JPEG file differs from the JPEG stream");
        }
    } catch (const Exception& e) {
        FUZZ_CHECK(false, "a decodable frame failed to save or load as JPEG: " + e.ClassName() +
                              ": " + e.Message());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TGPBitmap::SetMaxPixels(CMaxPixels);
    TBitmap::SetMaxPixels(CMaxPixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchFile input(".tiff");
    static fuzz::ScratchFile jpegFile(".jpg");
    input.Write(data, size);
    try {
        TGPBitmap image(input.Path());
        const unsigned frames = image.GetFrameCount();
        FUZZ_CHECK(image.GetFrameCount(FrameDimensionPage) == frames, "the count changed");
        FUZZ_CHECK(image.GetFrameCount("{00000000-0000-0000-0000-000000000000}") == 0,
                   "another dimension has frames");
        for (unsigned i = 0; i < frames; ++i) {
            try {
                image.SelectActiveFrame(i);
            } catch (const EGdipError&) {
                continue;
            }
            try {
                ExerciseFrame(image, jpegFile.Path(), i == 0);
            } catch (const Exception&) {
            }
        }
        try {
            image.SelectActiveFrame(frames);
            FUZZ_CHECK(false, "a frame past the count was selected");
        } catch (const EGdipError& e) {
            FUZZ_CHECK(e.Status() == GpStatus::InvalidParameter, e.Message());
        }
    } catch (const EGdipError& e) {
        FUZZ_CHECK(e.ClassName() == "EGdipError" && e.Message().rfind("(GDI+ Error) ", 0) == 0,
                   e.Message());
    } catch (const Exception&) {
        // Other Pressglint errors (a range error on a hostile size) are clean failures too.
    }
    return 0;
}
