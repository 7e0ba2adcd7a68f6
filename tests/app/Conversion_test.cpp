// The conversion core on TIFFs made by libtiff's tools: pages and their sizes, target names,
// the bad sources and targets, and that a failure never leaves or destroys a file.
#include "app/Conversion.h"

#include "pdf/zkPDFEng.h"
#include "platform/imaging/GdiPlus.h"
#include "platform/os/Shell.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <utility>

namespace pressglint::test {
namespace {

/// Records what the engine asks the desktop to open; no viewer is ever started.
struct OpenerLog {
    std::vector<std::pair<std::string, std::string>> Calls;
};

class ConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDocumentOpener([this](const std::string& path, const std::string& verb) {
            FOpened.Calls.emplace_back(path, verb);
        });
    }
    void TearDown() override {
        SetDocumentOpener([](const std::string&, const std::string&) {});
    }
    std::string Tiff(const std::vector<TTestFrame>& frames, const std::string& name = "in.tiff") {
        const std::string path = FDir.File(name);
        MakeTiff(path, frames);
        return path;
    }
    TempDir FDir;
    OpenerLog FOpened;
};

void ExpectPages(const std::string& pdf, const std::vector<PageSize>& expected) {
    ASSERT_TRUE(QpdfCheck(pdf));
    const std::vector<PageSize> sizes = PdfPageSizes(pdf);
    ASSERT_EQ(sizes.size(), expected.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(sizes[i].Width, expected[i].Width, 0.01) << "page " << i + 1;
        EXPECT_NEAR(sizes[i].Height, expected[i].Height, 0.01) << "page " << i + 1;
    }
}

TEST_F(ConversionTest, OneFrameGivesOnePageOfItsSizeAndIsOpened) {
    const std::string in = Tiff({{.Width = 120, .Height = 80}});
    std::vector<std::pair<unsigned, unsigned>> steps;
    const TConversionResult r =
        ConvertTiffToPdf(in, FDir.File("out.pdf"), {},
                         [&](unsigned done, unsigned total) { steps.emplace_back(done, total); });
    EXPECT_EQ(r.PageCount, 1u);
    EXPECT_EQ(r.FileName, FDir.File("out.pdf"));
    ExpectPages(r.FileName, {{90, 60}});
    EXPECT_EQ(steps, (std::vector<std::pair<unsigned, unsigned>>{{0, 1}, {1, 1}}));
    ASSERT_EQ(FOpened.Calls.size(), 1u);
    EXPECT_EQ(FOpened.Calls[0].first, r.FileName);
    EXPECT_EQ(FOpened.Calls[0].second, "Open");
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"in.tiff", "out.pdf"}));
}

TEST_F(ConversionTest, FramesOfDifferentSizesGiveTheirOwnPageSizes) {
    const std::string in = Tiff({{.Width = 200, .Height = 100},
                                 {.Width = 64, .Height = 256, .Gray = true},
                                 {.Width = 1, .Height = 1},
                                 {.Width = 300, .Height = 40, .Compression = "zip"}});
    std::vector<std::pair<unsigned, unsigned>> steps;
    TConversionOptions options;
    options.OpenAfterCreate = false;
    const TConversionResult r =
        ConvertTiffToPdf(in, FDir.File("out.pdf"), options,
                         [&](unsigned done, unsigned total) { steps.emplace_back(done, total); });
    EXPECT_EQ(r.PageCount, 4u);
    // The 1 x 1 frame's page is scaled to the 3 pt that readers draw at least.
    ExpectPages(r.FileName, {{150, 75}, {48, 192}, {3, 3}, {225, 30}});
    EXPECT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps.back(), std::make_pair(4u, 4u));
    EXPECT_TRUE(FOpened.Calls.empty());
}

TEST_F(ConversionTest, ResolutionRuleGivesPhysicalSizesAndFallsBackTo96) {
    // 200 x 100 pixels at: 200 dpi, a fax's 204 x 98, none, absurdly low, absurdly high.
    const std::string in = Tiff({{.Width = 200, .Height = 100, .XRes = 200, .YRes = 200},
                                 {.Width = 204, .Height = 98, .XRes = 204, .YRes = 98},
                                 {.Width = 200, .Height = 100},
                                 {.Width = 200, .Height = 100, .XRes = 0.5, .YRes = 300},
                                 {.Width = 200, .Height = 100, .XRes = 300, .YRes = 1e6}});
    TConversionOptions options;
    options.PageSize = TPageSizeRule::psResolution;
    const TConversionResult r = ConvertTiffToPdf(in, FDir.File("out.pdf"), options);
    ExpectPages(r.FileName, {{72, 36}, {72, 72}, {150, 75}, {150, 75}, {150, 75}});
    // The window's rule ignores the resolution.
    const TConversionResult p = ConvertTiffToPdf(in, FDir.File("pixels.pdf"));
    ExpectPages(p.FileName, {{150, 75}, {153, 73.5}, {150, 75}, {150, 75}, {150, 75}});
}

TEST_F(ConversionTest, TargetNameRules) {
    const std::string in = Tiff({{.Width = 16, .Height = 16}});
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"scan.pdf", "scan.pdf"},
        // Names differ by case here: a name ending in .pdf in any case is kept.
        {"scan.PDF", "scan.PDF"},
        {"Scan2.Pdf", "Scan2.Pdf"},
        {"scan.txt", "scan.txt.pdf"},
        {"plain", "plain.pdf"},
        {"dotted.dir/x", "dotted.dir/x.pdf"},
        {"twice.pdf.pdf", "twice.pdf.pdf"},
    };
    std::filesystem::create_directory(FDir.Path() / "dotted.dir");
    for (const auto& [target, written] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(PdfFileNameFor(FDir.File(target)), FDir.File(written));
        const TConversionResult r = ConvertTiffToPdf(in, FDir.File(target));
        EXPECT_EQ(r.FileName, FDir.File(written));
        EXPECT_TRUE(QpdfCheck(FDir.File(written)));
    }
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"Scan2.Pdf", "dotted.dir", "in.tiff", "plain.pdf",
                                        "scan.PDF", "scan.pdf", "scan.txt.pdf", "twice.pdf.pdf"}));
}

TEST_F(ConversionTest, NoFrameFileIsWrittenIntoTheCurrentDirectory) {
    const std::string in = Tiff({{.Width = 40, .Height = 30}, {.Width = 30, .Height = 40}});
    TempDir cwd;
    WriteFileText(cwd.File("temp_frame.jpg"), "precious");
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(cwd.Path().c_str()), 0);
    const TConversionResult r = ConvertTiffToPdf(in, "relative");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(r.FileName, "relative.pdf");
    EXPECT_TRUE(QpdfCheck(cwd.File("relative.pdf")));
    EXPECT_EQ(DirectoryNames(cwd.Path().string()),
              (std::vector<std::string>{"relative.pdf", "temp_frame.jpg"}));
    EXPECT_EQ(ReadFileText(cwd.File("temp_frame.jpg")), "precious");
}

TEST_F(ConversionTest, EachPageReleasesItsImageBeforeTheNextFrame) {
    const std::string in = Tiff(std::vector<TTestFrame>(5, {.Width = 32, .Height = 32}));
    TConversionOptions options;
    std::vector<int> heldEarlier;
    options.AfterFrame = [&](TzkPDFEngine& engine, const TDrawnPage& page) {
        const unsigned frame = page.Frame;
        int held = 0;
        for (unsigned k = 0; k < frame; ++k) {
            const TGraphic* g = engine.GetGraphicResource(static_cast<int>(k));
            held += g != nullptr && !g->Empty() ? 1 : 0;
        }
        heldEarlier.push_back(held);
    };
    ConvertTiffToPdf(in, FDir.File("out.pdf"), options);
    EXPECT_EQ(heldEarlier, (std::vector<int>{0, 0, 0, 0, 0}));
}

/// Offsets of the first and second frame directories of a little-endian classic TIFF.
std::pair<std::size_t, std::size_t> FrameDirectories(const std::vector<std::uint8_t>& tiff) {
    const auto u16 = [&](std::size_t at) {
        return std::size_t{tiff.at(at)} | std::size_t{tiff.at(at + 1)} << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t first = u32(4);
    return {first, u32(first + 2 + 12 * u16(first))};
}

TEST_F(ConversionTest, BadSourcesRaiseEGdipErrorAndLeaveTheTargetIntact) {
    const std::string good = Tiff({{.Width = 64, .Height = 64, .Compression = "zip"},
                                   {.Width = 64, .Height = 64, .Compression = "zip"}});
    const std::vector<std::uint8_t> bytes = ReadFileBytes(good);
    ASSERT_EQ(bytes.at(0), 'I');
    WriteFileBytes(FDir.File("empty.tiff"), {});
    WriteFileText(FDir.File("text.tiff"), "this is not an image at all\n");
    // A TIFF header whose first frame offset is 0: a file without frames.
    std::vector<std::uint8_t> noFrames(bytes.begin(), bytes.begin() + 4);
    noFrames.resize(8, 0);
    WriteFileBytes(FDir.File("noframes.tiff"), noFrames);
    // Cut off inside the first frame's pixels, before its directory.
    WriteFileBytes(FDir.File("cut.tiff"),
                   std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 3));
    // The second frame's compressed pixels are damaged: the failure comes after the
    // document began, with page 1 already written.
    const auto [first, second] = FrameDirectories(bytes);
    std::vector<std::uint8_t> damaged = bytes;
    const std::size_t at = second - (second - first) / 4;
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(at),
              damaged.begin() + static_cast<std::ptrdiff_t>(at + 16), 0xFF);
    WriteFileBytes(FDir.File("damaged.tiff"), damaged);
    // Cut off inside the last frame's directory: not a file with one frame fewer.
    WriteFileBytes(FDir.File("lastcut.tiff"),
                   std::vector<std::uint8_t>(
                       bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(second + 10)));
    const std::string gdip = "(GDI+ Error) ";
    const struct {
        std::string Source;
        std::string Message;
        unsigned FramesDone; ///< frames on their pages when the error came
    } cases[] = {
        {"missing.tiff", gdip + GdipStatusText(GpStatus::FileNotFound), 0},
        {"empty.tiff", gdip + GdipStatusText(GpStatus::UnknownImageFormat), 0},
        {"text.tiff", gdip + GdipStatusText(GpStatus::UnknownImageFormat), 0},
        {"noframes.tiff", gdip + GdipStatusText(GpStatus::GenericError), 0},
        {"cut.tiff", gdip + GdipStatusText(GpStatus::GenericError), 0},
        {"damaged.tiff", gdip + GdipStatusText(GpStatus::GenericError), 1},
        {"lastcut.tiff", gdip + GdipStatusText(GpStatus::GenericError), 0},
    };
    const std::string target = FDir.File("keep.pdf");
    WriteFileText(target, "an existing file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        unsigned done = 0;
        try {
            ConvertTiffToPdf(FDir.File(c.Source), target, {},
                             [&done](unsigned d, unsigned) { done = d; });
            ADD_FAILURE() << "no error";
        } catch (const EGdipError& e) {
            EXPECT_EQ(e.ClassName(), "EGdipError");
            EXPECT_EQ(e.Message(), c.Message);
        }
        EXPECT_EQ(done, c.FramesDone);
        EXPECT_EQ(ReadFileText(target), "an existing file");
        EXPECT_EQ(
            DirectoryNames(FDir.Path().string()),
            (std::vector<std::string>{"cut.tiff", "damaged.tiff", "empty.tiff", "in.tiff",
                                      "keep.pdf", "lastcut.tiff", "noframes.tiff", "text.tiff"}));
    }
    EXPECT_TRUE(FOpened.Calls.empty());
}

TEST_F(ConversionTest, AnErrorAfterBeginDocAbortsTheDocument) {
    const std::string in = Tiff({{.Width = 20, .Height = 20}, {.Width = 20, .Height = 20}});
    const std::string target = FDir.File("keep.pdf");
    WriteFileText(target, "old");
    TConversionOptions options;
    options.AfterFrame = [](TzkPDFEngine&, const TDrawnPage& page) {
        if (page.Frame == 1) {
            throw EConvertError("stop");
        }
    };
    EXPECT_THROW(ConvertTiffToPdf(in, target, options), EConvertError);
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"in.tiff", "keep.pdf"}));
    EXPECT_TRUE(FOpened.Calls.empty());
}

TEST_F(ConversionTest, UnwritableTargetsRaiseEFileCreateError) {
    const std::string in = Tiff({{.Width = 20, .Height = 20}});
    std::filesystem::create_directory(FDir.Path() / "folder.pdf");
    for (const std::string& target : {FDir.File("no/such/dir/out.pdf"), FDir.File("folder.pdf")}) {
        SCOPED_TRACE(target);
        try {
            ConvertTiffToPdf(in, target);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(ErrorText(e), "EFileCreateError: " + FileCreateMessage);
        }
    }
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"folder.pdf", "in.tiff"}));
}

TEST_F(ConversionTest, ATargetNamingTheSourceIsRefused) {
    const std::string in = Tiff({{.Width = 20, .Height = 20}}, "scan.pdf");
    const std::vector<std::uint8_t> before = ReadFileBytes(in);
    EXPECT_THROW(ConvertTiffToPdf(in, FDir.File("scan")), ETargetIsSource);
    EXPECT_EQ(ReadFileBytes(in), before);
}

TEST_F(ConversionTest, DocumentInformationReachesThePdf) {
    const std::string in = Tiff({{.Width = 20, .Height = 20}});
    TConversionOptions options;
    options.Title = u"Größe \u20ac";
    options.Author = u"A. Author";
    options.Subject = u"Subject";
    options.Keywords = u"one two";
    options.Creator = u"pressglint tests";
    const TConversionResult r = ConvertTiffToPdf(in, FDir.File("info.pdf"), options);
    ASSERT_TRUE(QpdfCheck(r.FileName));
    EXPECT_EQ(PdfInfoField(r.FileName, "Title"), "Größe €");
    EXPECT_EQ(PdfInfoField(r.FileName, "Author"), "A. Author");
    EXPECT_EQ(PdfInfoField(r.FileName, "Subject"), "Subject");
    EXPECT_EQ(PdfInfoField(r.FileName, "Keywords"), "one two");
    EXPECT_EQ(PdfInfoField(r.FileName, "Creator"), "pressglint tests");
}

TEST(ErrorTextTest, NamesTheClass) {
    EXPECT_EQ(ErrorText(EGdipError(GpStatus::AccessDenied)),
              "EGdipError: (GDI+ Error) A write operation is not allowed on the specified file");
    EXPECT_EQ(ErrorText(std::bad_alloc()), "EOutOfMemory: Out of memory");
}

} // namespace
} // namespace pressglint::test
