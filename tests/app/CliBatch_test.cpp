// The command line for many files: INPUT... -o OUTPUT (and directories), --outdir with jobs,
// standard input and output through pipes and FIFOs.
#include "ImageFixtures.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return test::Run(args, input);
}

/// The PDF's bytes with the dates (which name the second of writing) blanked.
std::string WithoutDates(std::string pdf) {
    for (const char* key : {"/CreationDate <", "/ModDate <"}) {
        const std::size_t at = pdf.find(key);
        if (at != std::string::npos) {
            const std::size_t end = pdf.find('>', at);
            pdf.replace(at, end - at, key);
        }
    }
    return pdf;
}

class CliBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTiff(FDir.File("scan.tiff"),
                 {{.Width = 64, .Height = 48}, {.Width = 32, .Height = 40}});
        WriteFileBytes(FDir.File("photo.jpg"), MakeJpeg(40, 30, 3));
        TPngImage png{.Width = 24, .Height = 16, .BitDepth = 8, .ColorType = 6};
        FillPngPattern(png);
        WritePng(FDir.File("shot.png"), png);
        TPngImage bmp{.Width = 20, .Height = 12, .BitDepth = 8, .ColorType = 2};
        FillPngPattern(bmp);
        WriteFileBytes(FDir.File("old.bmp"), MakeBmp24(20, 12, PngExpectedRgb(bmp)));
    }
    std::string In(const std::string& name) const { return FDir.File(name); }
    TempDir FDir;
};

TEST_F(CliBatchTest, AMixedListGivesOnePdfWithAllPagesInOrder) {
    const std::string out = FDir.File("all.pdf");
    const CommandResult r =
        Cli({In("shot.png"), In("scan.tiff"), In("photo.jpg"), In("old.bmp"), "-o", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Output, out + "\n");
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), 5u);
    const std::vector<std::pair<double, double>> expected = {
        {18, 12}, {48, 36}, {24, 30}, {30, 22.5}, {4.5, 3}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NEAR(sizes[i].Width, expected[i].first, 0.01) << i;
        EXPECT_NEAR(sizes[i].Height, expected[i].second, 0.01) << i;
    }
    const std::vector<ListedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), 5u);
    EXPECT_EQ(images[3].Encoding, "jpeg"); // the JPEG file, as it is
    EXPECT_EQ(images[3].Width, 40);
}

TEST_F(CliBatchTest, DirectoriesGiveTheirImageFilesInNameOrder) {
    const std::filesystem::path dir = FDir.Path() / "pages";
    std::filesystem::create_directory(dir);
    std::filesystem::copy_file(In("photo.jpg"), dir / "b.jpg");
    std::filesystem::copy_file(In("shot.png"), dir / "a.data"); // a PNG by its content
    std::filesystem::copy_file(In("old.bmp"), dir / ".hidden.bmp");
    WriteFileText((dir / "notes.txt").string(), "not an image");
    std::filesystem::create_directory(dir / "sub");
    const std::string out = FDir.File("pages.pdf");
    const CommandResult r = Cli({"-q", dir.string() + "/"});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<ListedImage> images = ListImages(out);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Width, 24); // a.data
    EXPECT_EQ(images[1].Width, 40); // b.jpg

    std::filesystem::create_directory(FDir.Path() / "empty");
    const CommandResult empty = Cli({(FDir.Path() / "empty").string(), "-o", FDir.File("e.pdf")});
    EXPECT_EQ(empty.ExitCode, 1);
    EXPECT_NE(empty.Errors.find("the directory holds no image files"), std::string::npos);
}

TEST_F(CliBatchTest, AFailingInputWritesNothingAndKeepsTheOldFile) {
    WriteFileText(In("notes.txt"), "not an image");
    const std::string out = FDir.File("all.pdf");
    WriteFileText(out, "old");
    const CommandResult r = Cli({In("scan.tiff"), In("notes.txt"), "-o", out});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors, "pressglint: EGdipError: (GDI+ Error) The specified image file format is "
                        "not known\npressglint: " +
                            In("notes.txt") + ": not a TIFF, JPEG, PNG or BMP file\n");
    EXPECT_EQ(ReadFileText(out), "old");
}

TEST_F(CliBatchTest, OutDirWritesTheGoodOnesAndReportsTheBadOne) {
    WriteFileText(In("broken.png"), "\x89PNG\r\n\x1a\nbroken");
    const std::string outdir = FDir.File("out/pdfs");
    const CommandResult r = Cli({"--outdir", outdir, "-j", "3", In("scan.tiff"), In("broken.png"),
                                 In("photo.jpg"), In("shot.png")});
    EXPECT_EQ(r.ExitCode, 1);
    // The PDFs written, in the order of the inputs; the failure with its file's name.
    EXPECT_EQ(r.Output, outdir + "/scan.pdf\n" + outdir + "/photo.pdf\n" + outdir + "/shot.pdf\n");
    EXPECT_EQ(r.Errors.rfind("pressglint: " + In("broken.png") +
                                 ": EGdipError: (GDI+ Error) "
                                 "Generic Error\n",
                             0),
              0u)
        << r.Errors;
    // The detail names the file once.
    EXPECT_EQ(r.Errors.find(In("broken.png") + ": " + In("broken.png")), std::string::npos)
        << r.Errors;
    EXPECT_NE(r.Errors.find("\npressglint: " + In("broken.png") + ": "), std::string::npos)
        << r.Errors;
    EXPECT_EQ(DirectoryNames(outdir),
              (std::vector<std::string>{"photo.pdf", "scan.pdf", "shot.pdf"}));
    for (const char* name : {"scan.pdf", "photo.pdf", "shot.pdf"}) {
        EXPECT_TRUE(QpdfCheck(outdir + "/" + name)) << name;
    }
    EXPECT_EQ(PdfPageSizes(outdir + "/scan.pdf").size(), 2u);

    // All good: status 0, one job as many.
    const CommandResult again = Cli({"-q", "--outdir", outdir, "--jobs=1", In("old.bmp")});
    EXPECT_EQ(again.ExitCode, 0) << again.Errors;
    EXPECT_TRUE(QpdfCheck(outdir + "/old.pdf"));
}

// On a terminal the bar of --outdir counts the pages of all inputs from the start (a failing
// input counts as one) and ends full.
TEST_F(CliBatchTest, OutDirProgressCountsThePagesOfAllInputs) {
    WriteFileText(In("broken.png"), "\x89PNG\r\n\x1a\nbroken");
    std::string command =
        std::string("'") + PRESSGLINT_CLI + "' --outdir '" + FDir.File("out") + "' -j 2";
    for (const char* name : {"scan.tiff", "broken.png", "photo.jpg", "shot.png"}) {
        command += " '" + In(name) + "'";
    }
    // script(1) gives the command a terminal and copies what it shows.
    const CommandResult r = test::Run({"script", "-qec", command, "/dev/null"});
    EXPECT_EQ(r.ExitCode, 1) << r.Output;
    std::vector<std::pair<unsigned, unsigned>> shown;
    for (std::size_t at = r.Output.find("] "); at != std::string::npos;
         at = r.Output.find("] ", at + 2)) {
        unsigned done = 0, total = 0;
        if (std::sscanf(r.Output.c_str() + at, "] %u/%u", &done, &total) == 2) {
            shown.emplace_back(done, total);
        }
    }
    ASSERT_FALSE(shown.empty()) << r.Output;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].second, 5u) << r.Output;
        EXPECT_GE(shown[i].first, i == 0 ? 0 : shown[i - 1].first);
    }
    EXPECT_EQ(shown.back().first, 5u) << r.Output;
    EXPECT_TRUE(QpdfCheck(FDir.File("out/scan.pdf")));
}

TEST_F(CliBatchTest, CollidingOutputNamesAreRefusedBeforeAnyWork) {
    std::filesystem::create_directory(FDir.Path() / "other");
    std::filesystem::copy_file(In("photo.jpg"), FDir.Path() / "other" / "scan.jpg");
    const std::string outdir = FDir.File("out");
    const CommandResult r =
        Cli({"--outdir", outdir, In("photo.jpg"), In("scan.tiff"), FDir.File("other/scan.jpg")});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors, "pressglint: " + In("scan.tiff") + " and " + FDir.File("other/scan.jpg") +
                            " would both be written to " + outdir +
                            "/scan.pdf; nothing was converted\n");
    EXPECT_FALSE(std::filesystem::exists(outdir));
}

TEST_F(CliBatchTest, UsageOfTheManyFileForms) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{In("scan.tiff"), In("a.pdf"), In("b.pdf")},
          {"--outdir", FDir.File("o"), "-o", FDir.File("x.pdf"), In("scan.tiff")},
          {"--outdir", FDir.File("o"), "-"},
          {"-j", "2", In("scan.tiff")},
          {"--jobs", "0", "--outdir", FDir.File("o"), In("scan.tiff")},
          {"-", "-", "-o", FDir.File("x.pdf")}}) {
        const CommandResult r = Cli(args);
        EXPECT_EQ(r.ExitCode, 2) << args.front() << ": " << r.Errors;
        EXPECT_NE(r.Errors.find("Try 'pressglint --help'"), std::string::npos);
    }
}

TEST_F(CliBatchTest, StandardInputToStandardOutputThroughPipesIsTheFilesPdf) {
    const std::string tiff = ReadFileText(In("scan.tiff"));
    Cli({"-q", In("scan.tiff"), FDir.File("file.pdf")});
    const std::string fromFile = WithoutDates(ReadFileText(FDir.File("file.pdf")));
    // `pressglint - -`, `pressglint -` and `-o -`: the PDF comes out of the pipe.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-", "-"}, {"-"}, {"-", "-o", "-"}, {"-", "/dev/stdout"}}) {
        SCOPED_TRACE(args.size());
        const CommandResult r = Cli(args, tiff);
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Errors, "");
        EXPECT_EQ(WithoutDates(r.Output), fromFile);
    }
    EXPECT_FALSE(std::filesystem::exists("/dev/stdout.pdf"));
    // A JPEG through the pipe keeps its bytes as well.
    const CommandResult jpeg = Cli({"-", "-"}, ReadFileText(In("photo.jpg")));
    ASSERT_EQ(jpeg.ExitCode, 0) << jpeg.Errors;
    WriteFileText(FDir.File("piped.pdf"), jpeg.Output);
    ASSERT_TRUE(QpdfCheck(FDir.File("piped.pdf")));
    // Errors name standard input, not the private copy of it.
    const CommandResult junk = Cli({"-", "-"}, "junk");
    EXPECT_EQ(junk.ExitCode, 1);
    EXPECT_EQ(junk.Output, "");
    EXPECT_NE(junk.Errors.find("pressglint: standard input: not a TIFF"), std::string::npos)
        << junk.Errors;
}

TEST_F(CliBatchTest, InputsThatCannotSeekAreCopiedFirst) {
    // A FIFO and /dev/stdin on a pipe, alone and with --outdir (which names the PDF after the
    // FIFO): each is read once into a private file, converted, and the copy removed.
    const std::string fifo = FDir.File("scan.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string tmp = FDir.File("tmp");
    std::filesystem::create_directory(tmp);
    const std::string cli = "TMPDIR=\"$4\" " + std::string(PRESSGLINT_CLI) + " -q ";
    struct TCase {
        const char* Name;
        std::string Script; ///< $1 the FIFO, $2 the TIFF, $3 the case's output directory
        std::string Pdf;    ///< where the PDF is, in $3
    };
    const std::vector<TCase> cases = {
        {"a FIFO", "cat \"$2\" > \"$1\" & " + cli + "\"$1\" \"$3/out.pdf\"", "out.pdf"},
        {"a FIFO, --outdir", "cat \"$2\" > \"$1\" & " + cli + "--outdir \"$3\" \"$1\"", "scan.pdf"},
        {"/dev/stdin on a pipe", "cat \"$2\" | " + cli + "/dev/stdin \"$3/out.pdf\"", "out.pdf"},
        {"a FIFO of junk", "echo junk > \"$1\" & " + cli + "\"$1\" \"$3/out.pdf\"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = FDir.File("out");
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        const CommandResult r = test::Run({"sh", "-c", c.Script + "; status=$?; wait; exit $status",
                                           "sh", fifo, In("scan.tiff"), out, tmp});
        if (c.Pdf.empty()) {
            EXPECT_EQ(r.ExitCode, 1);
            // The message names the FIFO, not the private copy.
            EXPECT_NE(r.Errors.find("pressglint: " + fifo + ": not a TIFF"), std::string::npos)
                << r.Errors;
            EXPECT_TRUE(std::filesystem::is_empty(out));
        } else {
            ASSERT_EQ(r.ExitCode, 0) << r.Errors;
            EXPECT_EQ(r.Errors, "");
            ASSERT_TRUE(QpdfCheck(out + "/" + c.Pdf));
            EXPECT_EQ(ListImages(out + "/" + c.Pdf).size(), 2u);
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the private copy is left behind";
    }
}

TEST_F(CliBatchTest, AFifoAsOutputIsWrittenAsItIs) {
    const std::string fifo = FDir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader copies the FIFO into a file; the writer opens the FIFO, no "pipe.pdf".
    const std::string copy = FDir.File("copied.pdf");
    const CommandResult r = test::Run({"sh", "-c",
                                       "cat \"$1\" > \"$2\" & " + std::string(PRESSGLINT_CLI) +
                                           " -q \"$3\" \"$1\"; status=$?; wait; exit $status",
                                       "sh", fifo, copy, In("scan.tiff")});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_TRUE(QpdfCheck(copy));
    EXPECT_FALSE(std::filesystem::exists(fifo + ".pdf"));
}

} // namespace
} // namespace pressglint::test
