// TJPEGImage on TurboJPEG: encoding, decoding, grayscale, CMYK decoded to RGB, validation.
#include "platform/graphics/Jpeg.h"

#include "support/TestSupport.h"

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pressglint {
namespace {

std::unique_ptr<TBitmap> Gradient(int w, int h) {
    auto owned = std::make_unique<TBitmap>(w, h);
    TBitmap& bmp = *owned;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bmp.SetPixel(x, y,
                         RGB(static_cast<std::uint8_t>(x * 255 / (w - 1)),
                             static_cast<std::uint8_t>(y * 255 / (h - 1)),
                             static_cast<std::uint8_t>((x + y) * 255 / (w + h - 2))));
        }
    }
    return owned;
}

double Psnr(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        for (int x = 0; x < a.Width(); ++x) {
            const TColor p = a.Pixel(x, y), q = b.Pixel(x, y);
            for (int d : {GetRValue(p) - GetRValue(q), GetGValue(p) - GetGValue(q),
                          GetBValue(p) - GetBValue(q)}) {
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * a.Width() * a.Height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

int Colorspace(const std::vector<std::uint8_t>& bytes) {
    tjhandle h = tjInitDecompress();
    int w = 0, hh = 0, sub = 0, cs = -1;
    tjDecompressHeader3(h, bytes.data(), bytes.size(), &w, &hh, &sub, &cs);
    tjDestroy(h);
    return cs;
}

/// A JPEG of four-component `samples` (w x h) written by libjpeg in `space` (JCS_CMYK or
/// JCS_YCCK), with or without the Adobe marker.
std::vector<std::uint8_t> InkJpeg(int w, int h, const std::vector<std::uint8_t>& samples,
                                  J_COLOR_SPACE space, bool adobe) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, space);
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        auto* row = const_cast<JSAMPLE*>(samples.data() + std::size_t{c.next_scanline} * w * 4);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(Jpeg, FourComponentDataDecodesToRgbOfPaperUnderTheInks) {
    // Left half full cyan, right half half black. Files with an Adobe marker store the inks
    // inverted (255: no ink), plain CMYK files as they are.
    const int w = 32, h = 16;
    const auto inks = [&](bool inverted) {
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t c = x < w / 2 ? 255 : 0, k = x < w / 2 ? 0 : 128;
                for (const std::uint8_t v : {c, std::uint8_t{0}, std::uint8_t{0}, k}) {
                    samples.push_back(inverted ? static_cast<std::uint8_t>(255 - v) : v);
                }
            }
        }
        return samples;
    };
    const struct {
        const char* Name;
        J_COLOR_SPACE Space;
        bool Adobe;
    } cases[] = {{"Adobe YCCK", JCS_YCCK, true},
                 {"Adobe CMYK", JCS_CMYK, true},
                 {"plain CMYK", JCS_CMYK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(InkJpeg(w, h, inks(c.Adobe), c.Space, c.Adobe));
        TBitmap rgb;
        jpeg.DecodeTo(rgb);
        ASSERT_EQ(rgb.PixelFormat(), TPixelFormat::pf24bit);
        ASSERT_EQ(rgb.Width(), w);
        for (const int x : {2, 13, 18, 29}) {
            const TColor p = rgb.Pixel(x, h / 2);
            const int paper = x < w / 2 ? 255 : 127; // what half black leaves of white
            EXPECT_NEAR(GetRValue(p), x < w / 2 ? 0 : paper, 3) << x;
            EXPECT_NEAR(GetGValue(p), paper, 3) << x;
            EXPECT_NEAR(GetBValue(p), paper, 3) << x;
        }
    }
}

TEST(Jpeg, RoundTripsABitmapAtTheQualityAsked) {
    auto owned = Gradient(64, 48);
    const TBitmap& src = *owned;
    TJPEGImage q75;
    EXPECT_EQ(q75.CompressionQuality(), 75);
    EXPECT_TRUE(q75.Empty());
    q75.Assign(src);
    EXPECT_FALSE(q75.Empty());
    EXPECT_EQ(q75.Width(), 64);
    EXPECT_EQ(q75.Height(), 48);
    EXPECT_FALSE(q75.Grayscale());
    ASSERT_GE(q75.Data().size(), 4u);
    EXPECT_EQ(q75.Data()[0], 0xFF);
    EXPECT_EQ(q75.Data()[1], 0xD8);
    EXPECT_EQ(Colorspace(q75.Data()), TJCS_YCbCr);
    TBitmap back;
    q75.DecodeTo(back);
    EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_GE(Psnr(src, back), 32.0);

    TJPEGImage q100;
    q100.SetCompressionQuality(100);
    q100.Assign(src);
    EXPECT_GT(q100.Data().size(), q75.Data().size());
    TBitmap best;
    best.Assign(q100); // assigning a JPEG to a bitmap decodes it
    EXPECT_GE(Psnr(src, best), 45.0);
    EXPECT_THROW(q100.SetCompressionQuality(0), EJPEG);
    EXPECT_THROW(q100.SetCompressionQuality(101), EJPEG);
    EXPECT_EQ(q100.CompressionQuality(), 100);
}

TEST(Jpeg, GrayscaleEncodesOneComponentAndIsDetectedOnLoad) {
    auto owned = Gradient(32, 16);
    const TBitmap& src = *owned;
    TJPEGImage gray;
    gray.SetGrayscale(true);
    gray.Assign(src);
    EXPECT_EQ(Colorspace(gray.Data()), TJCS_GRAY);
    TJPEGImage loaded;
    loaded.LoadFromBytes(gray.Data());
    EXPECT_TRUE(loaded.Grayscale());
    TBitmap rgb;
    loaded.DecodeTo(rgb);
    EXPECT_EQ(rgb.PixelFormat(), TPixelFormat::pf24bit);
    const TColor p = rgb.Pixel(20, 10);
    EXPECT_EQ(GetRValue(p), GetGValue(p));
    EXPECT_EQ(GetGValue(p), GetBValue(p));
    TBitmap eight;
    loaded.DecodeTo(eight, true);
    EXPECT_EQ(eight.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(eight.ScanLine(10)[20], GetRValue(p));
    // A colour JPEG stays 24-bit even when gray is welcome.
    TJPEGImage color;
    color.Assign(src);
    color.DecodeTo(eight, true);
    EXPECT_EQ(eight.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(Jpeg, EncodesFromEveryPixelFormat) {
    for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                           TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(static_cast<int>(f));
        TBitmap src(16, 16, f);
        src.Canvas().Brush().Color = clBlack;
        src.Canvas().FillRect(Rect(0, 0, 8, 16));
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(95);
        jpeg.Assign(src);
        TBitmap back;
        jpeg.DecodeTo(back);
        EXPECT_LT(GetGValue(back.Pixel(2, 8)), 16);
        EXPECT_GT(GetGValue(back.Pixel(13, 8)), 240);
    }
    // A one-row bitmap and an empty one.
    TJPEGImage jpeg;
    TBitmap row(5, 1);
    EXPECT_NO_THROW(jpeg.Assign(row));
    EXPECT_EQ(jpeg.Height(), 1);
    TBitmap empty;
    EXPECT_THROW(jpeg.EncodeFrom(empty), EJPEG);
}

/// `jpeg` with its Huffman tables made for its coefficients, as a lossless transcoder makes
/// them (the coefficients read and written again with optimize_coding).
std::vector<std::uint8_t> Transcoded(const std::vector<std::uint8_t>& jpeg) {
    jpeg_decompress_struct d{};
    jpeg_compress_struct c{};
    jpeg_error_mgr de{}, ce{};
    d.err = jpeg_std_error(&de);
    c.err = jpeg_std_error(&ce);
    jpeg_create_decompress(&d);
    jpeg_create_compress(&c);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&d);
    jpeg_copy_critical_parameters(&d, &c);
    c.optimize_coding = TRUE;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    jpeg_write_coefficients(&c, coefficients);
    jpeg_finish_compress(&c);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return bytes;
}

TEST(Jpeg, EncodesWithHuffmanTablesMadeForTheImage) {
    // The same pixels as TurboJPEG's standard tables give, in fewer bytes: as small as a
    // lossless transcoder that optimises the tables makes them.
    const auto bmp = Gradient(203, 151);
    for (int i = 0; i < bmp->Height(); i += 3) {
        for (int x = 0; x < bmp->Width(); x += 7) {
            bmp->SetPixel(x, i, clBlack); // some detail
        }
    }
    struct TCase {
        int Quality;
        bool Gray;
    };
    for (const TCase c : {TCase{75, false}, TCase{95, false}, TCase{96, false}, TCase{100, false},
                          TCase{60, true}}) {
        SCOPED_TRACE(std::to_string(c.Quality) + (c.Gray ? " gray" : ""));
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(c.Quality);
        jpeg.SetGrayscale(c.Gray);
        jpeg.EncodeFrom(*bmp);
        tjhandle h = tjInitCompress();
        unsigned char* standard = nullptr;
        unsigned long standardSize = 0;
        ASSERT_EQ(tjCompress2(h, bmp->ScanLine(0), bmp->Width(), static_cast<int>(bmp->Stride()),
                              bmp->Height(), TJPF_BGR, &standard, &standardSize,
                              c.Gray            ? TJSAMP_GRAY
                              : c.Quality >= 90 ? TJSAMP_444
                                                : TJSAMP_420,
                              c.Quality, 0),
                  0);
        tjDestroy(h);
        const std::vector<std::uint8_t> reference(standard, standard + standardSize);
        tjFree(standard);
        EXPECT_LT(jpeg.Data().size() * 100, reference.size() * 97)
            << jpeg.Data().size() << " against " << reference.size();
        EXPECT_LE(jpeg.Data().size(), Transcoded(reference).size() + 8);
        TJPEGImage ours, theirs;
        ours.LoadFromBytes(jpeg.Data());
        theirs.LoadFromBytes(reference);
        TBitmap a, b;
        ours.DecodeTo(a);
        theirs.DecodeTo(b);
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        int worst = 0;
        long differing = 0;
        for (int y = 0; y < a.Height(); ++y) {
            for (int x = 0; x < a.Width() * 3; ++x) {
                const int d = std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
                worst = std::max(worst, d);
                differing += d != 0;
            }
        }
        EXPECT_EQ(worst, 0) << differing << " bytes differ";
    }
}

TEST(Jpeg, RefusesDataTheCodecCannotRead) {
    TJPEGImage good;
    good.Assign(*Gradient(8, 8));
    const std::vector<std::uint8_t> keep = good.Data();
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {0xFF, 0xD8},
        {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
        {'B', 'M', 0, 0, 0, 0},
        std::vector<std::uint8_t>(keep.begin(), keep.begin() + 20), // cut before the frame
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(good.LoadFromBytes(bad[i]), EJPEG);
        EXPECT_EQ(good.Data(), keep); // the image is left as it was
        EXPECT_EQ(good.Width(), 8);
    }
    test::TempDir dir;
    test::WriteFileText(dir.File("x.jpg"), "not a jpeg");
    TJPEGImage fromFile;
    try {
        fromFile.LoadFromFile(dir.File("x.jpg"));
        ADD_FAILURE() << "no error";
    } catch (const EJPEG& e) {
        EXPECT_EQ(e.ClassName(), "EJPEG");
        EXPECT_NE(e.Message().find("JPEG error"), std::string::npos);
    }
    EXPECT_THROW(fromFile.LoadFromFile(dir.File("missing.jpg")), EStreamError);
}

TEST(Jpeg, StreamsFilesAndCopiesKeepTheBytes) {
    test::TempDir dir;
    TJPEGImage jpeg;
    jpeg.Assign(*Gradient(10, 6));
    jpeg.SaveToFile(dir.File("a.jpg"));
    EXPECT_EQ(test::ReadFileBytes(dir.File("a.jpg")), jpeg.Data());
    TJPEGImage loaded;
    loaded.LoadFromFile(dir.File("a.jpg"));
    EXPECT_EQ(loaded.Data(), jpeg.Data());
    EXPECT_EQ(loaded.Width(), 10);
    auto clone = loaded.Clone();
    EXPECT_STREQ(clone->ClassName(), "TJPEGImage");
    EXPECT_EQ(dynamic_cast<TJPEGImage&>(*clone).Data(), jpeg.Data());
    // Reading from the middle of a stream takes the rest of it.
    TMemoryStream stream;
    stream.WriteString("xyz");
    jpeg.SaveToStream(stream);
    stream.SetPosition(3);
    TJPEGImage fromStream;
    fromStream.LoadFromStream(stream);
    EXPECT_EQ(fromStream.Data(), jpeg.Data());
    // Taking the bytes leaves an empty image.
    EXPECT_EQ(fromStream.TakeData(), jpeg.Data());
    EXPECT_TRUE(fromStream.Empty());
    EXPECT_EQ(fromStream.Width(), 0);
    EXPECT_EQ(fromStream.Height(), 0);
}

} // namespace
} // namespace pressglint
