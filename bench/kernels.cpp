// Google Benchmark kernels for the writer's hot paths: number formatting, Flate, JPEG, CCITT
// coding and the Group 4 check, RC4/MD5. Throughput counters are per byte of input or per
// megapixel, so figures from different sizes compare.
#include "bench/support/BenchBitmaps.h"
#include "bench/support/BenchImages.h"
#include "bench/support/EngineShapes.h"
#include "bench/support/ShapePages.h"
#include "engine/zkClasses3.h"
#include "engine/zkCstDocEng.h"
#include "pdf/zkCCITT.h"
#include "pdf/zkJBIG2.h"
#include "pdf/zkPDFCrypt3.h"
#include "pdf/zkPDFEng.h"
#include "pdf/zkPDFFont3.h"
#include "pdf/zkPDFObjWriter.h"
#include "pdf/zkPDFUtils.h"
#include "platform/graphics/Jpeg.h"
#include "platform/graphics/Streams.h"
#include "platform/text/FontService.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace pressglint::bench {
namespace {

// A4 at 300 dpi, the size of a scanned page.
constexpr int CA4Width = 2480;
constexpr int CA4Height = 3508;

void SetMegapixels(benchmark::State& state, double pixels) {
    state.counters["MPix/s"] =
        benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// --- NumToStr -----------------------------------------------------------------------------------

// Coordinates, matrix entries and colour components as the content encoders produce them.
std::vector<double> SampleNumbers() {
    TRandom rnd(1);
    std::vector<double> values;
    for (int i = 0; i < 4096; ++i) {
        switch (i % 4) {
        case 0:
            values.push_back(rnd.Unit() * 842.0);
            break;
        case 1:
            values.push_back(rnd.Range(0, 2480) * 0.75);
            break;
        case 2:
            values.push_back(rnd.Range(0, 255) / 255.0);
            break;
        default:
            values.push_back(-rnd.Unit() * 100.0);
            break;
        }
    }
    return values;
}

void BM_NumToStr(benchmark::State& state) {
    const std::vector<double> values = SampleNumbers();
    std::size_t i = 0;
    for (auto _ : state) {
        std::string s = NumToStr(values[i++ & 4095]);
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumToStr);

// --- CompressStream ---------------------------------------------------------------------------

/// Content-stream text: placements, paths and colours in the writer's number format.
std::vector<std::uint8_t> ContentStreamText(std::size_t bytes) {
    TRandom rnd(2);
    std::string text;
    while (text.size() < bytes) {
        text += "q\r\n" + NumToStr(rnd.Unit() * 600) + " 0.0000 0.0000 " +
                NumToStr(rnd.Unit() * 800) + " 0.0000 0.0000 cm\r\n";
        text += ColorToPDFColor(static_cast<TColor>(rnd.Next() & 0xFFFFFF)) + " RG\r\n";
        text += NumToStr(rnd.Unit() * 600) + " " + NumToStr(rnd.Unit() * 800) + " m\r\n";
        for (int k = 0; k < 4; ++k) {
            text += NumToStr(rnd.Unit() * 600) + " " + NumToStr(rnd.Unit() * 800) + " l\r\n";
        }
        text += "S\r\nQ\r\n";
    }
    return {text.begin(), text.end()};
}

/// Raw RGB samples of a photograph, as an image XObject holds them.
std::vector<std::uint8_t> PhotoSamples(int width, int height) {
    return MakePhoto(width, height, 3).Pixels;
}

void BM_CompressStream(benchmark::State& state) {
    const auto level = static_cast<TzkCompressionLevel>(state.range(0));
    const TMemoryStream input(state.range(1) == 0 ? ContentStreamText(256 << 10)
                                                  : PhotoSamples(1024, 768));
    std::int64_t written = 0;
    for (auto _ : state) {
        TMemoryStream output;
        written = CompressStream(input, output, true, level);
        benchmark::DoNotOptimize(output.Memory());
    }
    state.SetBytesProcessed(state.iterations() * input.Size());
    state.counters["ratio"] = static_cast<double>(written) / static_cast<double>(input.Size());
    state.SetLabel(state.range(1) == 0 ? "content stream" : "RGB samples");
}
BENCHMARK(BM_CompressStream)
    ->ArgNames({"level", "input"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// --- JPEG encode --------------------------------------------------------------------------------

void BM_JPEGEncode(benchmark::State& state) {
    const int quality = static_cast<int>(state.range(0));
    const bool photo = state.range(1) == 0;
    TBitmap bitmap;
    if (photo) {
        ToBitmap24(MakePhoto(1600, 1200, 4), bitmap);
    } else {
        // The road of a bilevel scan: the page rendered into 24-bit rows.
        TImage8 page = MakeTextCoverage(CA4Width, CA4Height, 300, 5);
        for (std::uint8_t& p : page.Pixels) {
            p = static_cast<std::uint8_t>(p >= 128 ? 0 : 255);
        }
        ToBitmap24(page, bitmap);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        TJPEGImage jpeg;
        jpeg.SetCompressionQuality(quality);
        jpeg.EncodeFrom(bitmap);
        bytes = jpeg.Data().size();
        benchmark::DoNotOptimize(jpeg.Data().data());
    }
    SetMegapixels(state, static_cast<double>(bitmap.Width()) * bitmap.Height());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(photo ? "photo 1600x1200" : "A4 300 dpi text page, 24-bit");
}
BENCHMARK(BM_JPEGEncode)
    ->ArgNames({"quality", "page"})
    ->ArgsProduct({{75, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// --- CCITT ------------------------------------------------------------------------------------

void BM_CCITTEncode(benchmark::State& state) {
    const auto coding = static_cast<TzkCCITTCoding>(state.range(0));
    const TBilevel page = MakeTextPage(CA4Width, CA4Height, 300, 6, false);
    const TzkBilevelRows rows =
        BilevelRowsFromMemory(page.Bits.data(), page.Stride(), page.Width, page.Height,
                              TzkBilevelRowFormat::brPacked1Bit);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> data = EncodeCCITT(rows, coding);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    SetMegapixels(state, static_cast<double>(page.Width) * page.Height);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel(coding == TzkCCITTCoding::ccGroup4 ? "Group 4, A4 300 dpi"
                                                      : "one-dimensional, A4 300 dpi");
}
BENCHMARK(BM_CCITTEncode)
    ->ArgName("coding")
    ->Arg(static_cast<int>(TzkCCITTCoding::ccOneDimensional))
    ->Arg(static_cast<int>(TzkCCITTCoding::ccGroup4))
    ->Unit(benchmark::kMillisecond);

// The JBIG2 encoder on the same A4 page at 300 dpi, clean (range 0) and as a noisy scan (1).
void BM_JBIG2Encode(benchmark::State& state) {
    const bool noisy = state.range(0) != 0;
    const TBilevel page = noisy ? MakeNoisyTextPage(CA4Width, CA4Height, 300, 6, false)
                                : MakeTextPage(CA4Width, CA4Height, 300, 6, false);
    const TzkBilevelRows rows =
        BilevelRowsFromMemory(page.Bits.data(), page.Stride(), page.Width, page.Height,
                              TzkBilevelRowFormat::brPacked1Bit);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> data = EncodeJBIG2(rows);
        bytes = data.size();
        benchmark::DoNotOptimize(data.data());
    }
    SetMegapixels(state, static_cast<double>(page.Width) * page.Height);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["group4_bytes"] =
        static_cast<double>(EncodeCCITT(rows, TzkCCITTCoding::ccGroup4).size());
    state.SetLabel(noisy ? "noisy scan, A4 300 dpi" : "clean text, A4 300 dpi");
}
BENCHMARK(BM_JBIG2Encode)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same page from a pf1bit bitmap, as the image encoder hands it over.
void BM_CCITTEncodeBitmap(benchmark::State& state) {
    TBitmap bitmap;
    ToBitmap1(MakeTextPage(CA4Width, CA4Height, 300, 6, false), bitmap);
    for (auto _ : state) {
        std::vector<std::uint8_t> data = EncodeBitmapAsCCITT(bitmap, TzkCCITTCoding::ccGroup4);
        benchmark::DoNotOptimize(data.data());
    }
    SetMegapixels(state, static_cast<double>(bitmap.Width()) * bitmap.Height());
}
BENCHMARK(BM_CCITTEncodeBitmap)->Unit(benchmark::kMillisecond);

// The check a Group 4 frame passes before its data goes into the PDF as it is: the same page,
// coded, followed code by code.
void BM_Group4Check(benchmark::State& state) {
    const TBilevel page = MakeTextPage(CA4Width, CA4Height, 300, 6, false);
    const std::vector<std::uint8_t> data =
        EncodeCCITT(BilevelRowsFromMemory(page.Bits.data(), page.Stride(), page.Width, page.Height,
                                          TzkBilevelRowFormat::brPacked1Bit),
                    TzkCCITTCoding::ccGroup4);
    for (auto _ : state) {
        const bool ok = IsWellFormedGroup4(data.data(), data.size(), page.Width, page.Height);
        if (!ok) {
            state.SkipWithError("the page's own data is not well formed");
        }
        benchmark::DoNotOptimize(ok);
    }
    SetMegapixels(state, static_cast<double>(page.Width) * page.Height);
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_Group4Check)->Unit(benchmark::kMillisecond);

// --- RC4 and MD5 --------------------------------------------------------------------------------

constexpr std::size_t COneMiB = 1 << 20;

void BM_RC4(benchmark::State& state) {
    std::vector<std::uint8_t> data(COneMiB, 0x5A);
    const std::array<std::uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TzkRC4 rc4(key);
    for (auto _ : state) {
        rc4.Crypt(data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_RC4)->Unit(benchmark::kMicrosecond);

// One stream object encrypted the way the writer does it, with the method of the second
// argument: 1 RC4 128 (the object key from MD5, then RC4), 2 AES-128 (the key from MD5, a
// random IV, AES-CBC), 3 AES-256 (a random IV, AES-CBC with the file key).
void BM_EncryptStream(benchmark::State& state) {
    TzkPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(static_cast<TzkPDFEncryptionLevel>(state.range(1)));
    settings.SetUserPassword("user");
    settings.SetOwnerPassword("owner");
    const std::array<std::uint8_t, 16> id{};
    const TzkPDFEncryption encryption(settings, id);
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> source(size, 0x33);
    for (auto _ : state) {
        TMemoryStream stream;
        stream.Write(source.data(), source.size());
        encryption.EncryptStream(stream, stream.Size(), 12, 0);
        benchmark::DoNotOptimize(stream.Memory());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_EncryptStream)
    ->ArgsProduct({{4 << 10, COneMiB}, {1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

// The security handler made for a document (passwords "user" and "owner"): the file key, /O
// and /U, for AES-256 also the four revision 6 hashes, /OE, /UE and /Perms.
void BM_EncryptionSetup(benchmark::State& state) {
    TzkPDFEncryptionSettings settings;
    settings.SetEnabled(true);
    settings.SetLevel(static_cast<TzkPDFEncryptionLevel>(state.range(0)));
    settings.SetUserPassword("user");
    settings.SetOwnerPassword("owner");
    const std::array<std::uint8_t, 16> id{};
    for (auto _ : state) {
        const TzkPDFEncryption encryption(settings, id);
        benchmark::DoNotOptimize(encryption.GetUserKey());
    }
}
BENCHMARK(BM_EncryptionSetup)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_MD5(benchmark::State& state) {
    std::vector<std::uint8_t> data(COneMiB, 0xA5);
    for (auto _ : state) {
        TzkMD5::TDigest digest = TzkMD5::Digest(data.data(), data.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_MD5)->Unit(benchmark::kMicrosecond);

// --- text measuring --------------------------------------------------------------------------

// About 1 MiB of Latin text: words of 1 to 12 letters (accented ones among them), spaces and
// punctuation.
std::u16string LatinText() {
    static const char16_t letters[] = u"etaoinshrdlucmfwypvbgkqjxz\u00E9\u00E8\u00FC\u00E4";
    TRandom rnd(7);
    std::u16string text;
    while (text.size() < COneMiB) {
        int length = rnd.Range(1, 12);
        for (int i = 0; i < length; ++i) {
            text.push_back(letters[rnd.Range(0, 29)]);
        }
        text.append(rnd.Range(0, 15) == 0 ? u", " : u" ");
    }
    return text;
}

// Measuring through the font service as wrapping does: word by word (arg 0) or the prefix
// widths of 100-character lines (arg 1); chars/s counts the characters measured.
void BM_TextExtent(benchmark::State& state) {
    const std::u16string text = LatinText();
    const bool prefixes = state.range(0) != 0;
    HFONT font = CreatePointFont(u"Arial", 10);
    std::vector<int> dx;
    for (auto _ : state) {
        long long total = 0;
        if (prefixes) {
            for (std::size_t at = 0; at < text.size(); at += 100) {
                int fit = 0;
                std::u16string_view line(text.data() + at,
                                         std::min<std::size_t>(100, text.size() - at));
                total += GetTextExtentExPointW(font, line, 600, &fit, &dx).cx + fit;
            }
        } else {
            std::size_t start = 0;
            for (std::size_t i = 0; i <= text.size(); ++i) {
                if (i == text.size() || text[i] == u' ') {
                    total += GetTextExtentPoint32W(
                                 font, std::u16string_view(text).substr(start, i - start))
                                 .cx;
                    start = i + 1;
                }
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(text.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(prefixes ? "lines, prefix widths" : "word by word");
}
BENCHMARK(BM_TextExtent)->ArgName("prefixes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The engine's word wrap of the same text into lines of 500 pixels (about 80 characters in
// 10-point Arial), measuring every word as it goes. bytes/s counts the characters wrapped
// (one byte each in Windows-1252).
void BM_WrapText(benchmark::State& state) {
    const std::u16string text = LatinText();
    TzkCustomDocumentEngine engine;
    TFont font;
    TWideStrings lines;
    for (auto _ : state) {
        lines.Clear();
        engine.WrapTextIntoLines(text, 500, 500, lines, false, font);
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["lines"] = lines.Count();
}
BENCHMARK(BM_WrapText)->Unit(benchmark::kMillisecond);

// --- content streams of shapes -----------------------------------------------------------------

/// An output that keeps nothing: counts the bytes, so that a long run holds no memory.
class TDiscardStream : public TStream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void*, std::size_t count) override {
        FPosition += static_cast<std::int64_t>(count);
        FSize = std::max(FSize, FPosition);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : FSize;
        FPosition = base + offset;
        return FPosition;
    }
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t size) override { FSize = size; }

private:
    std::int64_t FPosition = 0, FSize = 0;
};

// One page of shapes a iteration: recorded by the engine's shape calls, replayed through the
// PDF shape encoders into the page's content stream, compressed (or not) and written.
void BM_ShapePage(benchmark::State& state) {
    const int shapes = static_cast<int>(state.range(0));
    const bool compressed = state.range(1) != 0;
    const TShapePage page = MakeShapePage(0, shapes);
    TDiscardStream output;
    TzkPDFEngine engine;
    engine.Preferences().SetOutputToUserStream(true);
    engine.SetUserStream(&output);
    engine.SetMeasurementUnit(TzkUnitType::muPoints);
    engine.Preferences().SetShowSetupDialog(false);
    engine.Preferences().SetOpenAfterCreate(false);
    engine.Preferences().SetProcessAfterEachPage(true);
    engine.Page().SetPaperSize(TzkPaperSize::A4);
    engine.Compression().SetEnabled(compressed);
    engine.BeginDoc();
    std::int64_t before = output.Size();
    for (auto _ : state) {
        for (const TShape& s : page.Shapes) {
            DrawShape(engine, s);
        }
        engine.NewPage(); // writes the page just drawn
    }
    const std::int64_t written = output.Size() - before;
    engine.EndDoc();
    state.counters["shapes/s"] = benchmark::Counter(static_cast<double>(shapes),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/page"] =
        static_cast<double>(written) /
        static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.SetLabel(compressed ? "Flate" : "uncompressed");
}
BENCHMARK(BM_ShapePage)
    ->ArgNames({"shapes", "flate"})
    ->ArgsProduct({{300}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// --- a character that no face has -----------------------------------------------------------

// A document of one line, written by a new engine each iteration (so its font mapping starts
// empty, as a program's first line does). Arg 0: a line the item font shows. Arg 1: the same
// line with U+0378, which no installed face has: the fallback search for it runs every time.
void BM_LineWithoutAFace(benchmark::State& state) {
    const std::u16string line = state.range(0) != 0 ? u"ab\u0378cd" : u"abXcd";
    for (auto _ : state) {
        TDiscardStream output;
        TzkPDFEngine engine;
        engine.Preferences().SetOutputToUserStream(true);
        engine.SetUserStream(&output);
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        engine.BeginDoc();
        engine.TextOut(10, 10, line);
        engine.EndDoc();
        benchmark::DoNotOptimize(output.Size());
    }
    state.SetLabel(state.range(0) != 0 ? "a character no face has" : "item font only");
}
BENCHMARK(BM_LineWithoutAFace)->ArgName("missing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- subsetting the CJK font
// -----------------------------------------------------------------------

// One page of Chinese: 1000 characters drawn from the CJK block (about 980 distinct).
std::vector<char16_t> ChinesePage() {
    TRandom rnd(7);
    std::vector<char16_t> text;
    for (int i = 0; i < 1000; ++i) {
        text.push_back(static_cast<char16_t>(0x4E00 + rnd.Range(0, 0x51A5)));
    }
    return text;
}

// The font program of that page at the end of a document. Arg 0: the subset alone, from the
// font's bytes in memory. Arg 1: all a CID font entry does for it: its metrics, the glyphs
// recorded, the font file read from the font service, subset and Flate-compressed.
void BM_SubsetCJKPage(benchmark::State& state) {
    TFont droid;
    droid.Name = u"Droid Sans Fallback";
    const HFONT hf = GetFontHandle(droid);
    const std::vector<std::uint8_t> bytes = *GetFontData(hf, 0);
    const TzkSfntFont sfnt(bytes);
    std::vector<TzkUsedGlyph> glyphs;
    std::vector<std::uint16_t> clusters;
    std::set<std::uint16_t> ids;
    const std::vector<char16_t> page = ChinesePage();
    for (char16_t c : page) {
        const std::uint16_t g = SfntGlyphOfChar(sfnt, c);
        clusters.push_back(static_cast<std::uint16_t>(glyphs.size()));
        glyphs.push_back({g, 1333});
        ids.insert(g);
    }
    const std::u16string text(page.begin(), page.end());
    const bool whole = state.range(0) != 0;
    std::size_t size = 0;
    for (auto _ : state) {
        if (whole) {
            TzkPDFFont font(droid, 6, true, true, false);
            font.AddUsedGlyphs(text, glyphs, clusters);
            TMemoryStream program, compressed;
            font.GetFontFile2Subset(program);
            CompressStream(program, compressed, true, TzkCompressionLevel::clMaxCompress);
            size = static_cast<std::size_t>(compressed.Size());
        } else {
            size = SubsetTrueTypeFont(sfnt, ids).Data.size();
        }
        benchmark::DoNotOptimize(size);
    }
    state.counters["glyphs"] = static_cast<double>(ids.size());
    state.counters["bytes"] = static_cast<double>(size);
    state.SetLabel(whole ? "font entry, read, subset, Flate" : "subset");
}
BENCHMARK(BM_SubsetCJKPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pressglint::bench

BENCHMARK_MAIN();
