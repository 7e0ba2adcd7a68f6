// Text recognition through the pressglint command (--ocr, --sidecar) on scans of known text
// drawn by the tests: the words come back in order where they are printed, in pdftotext,
// mupdf and pdf.js; turned and blank pages; the images stay as they are without --ocr; the
// sidecar; languages that are not installed.
#include "app/ConvertedDocument.h"
#include "platform/graphics/Graphics.h"
#include "platform/ocr/Recognition.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TextScan.h"
#include "support/TiffWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <regex>

namespace pressglint::test {
namespace {

CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PRESSGLINT_CLI);
    return Run(args);
}

/// Points a pixel of the 300 dpi scans.
constexpr double CPointsPerPixel = 72.0 / 300;

std::vector<TScanLine> Prose(int x, int top, int step, double points,
                             const std::vector<std::string>& lines) {
    std::vector<TScanLine> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.push_back({lines[i], x, top + static_cast<int>(i) * step, points});
    }
    return out;
}

/// The scans: prose in gray, two columns in Group 4, a page turned clockwise, a blank page.
std::vector<TScan> Scans() {
    std::vector<TScan> scans;
    scans.push_back(RenderScan(1800, 900, 300,
                               Prose(120, 160, 90, 12,
                                     {"Searchable scans let an archive find every letter",
                                      "that was printed on the page, in the order that",
                                      "a person reads it, with each word where it stands.",
                                      "Nobody has to type the text again by hand.",
                                      "Größere Straßen kosten 12 € für Bürger."})));
    std::vector<TScanLine> columns =
        Prose(120, 160, 60, 10,
              {"The left column of the page holds", "its own lines of text, set close",
               "together as a newspaper sets them,", "and it is read from the top down",
               "before the reader moves across to", "the other column beside it."});
    for (const TScanLine& line :
         Prose(960, 160, 60, 10,
               {"The right column follows only when", "the left one is done, so the words",
                "of one column never mix with the", "words of the other one, even when",
                "both lines stand at the same height", "on the page as they do here."})) {
        columns.push_back(line);
    }
    scans.push_back(RenderScan(1800, 900, 300, columns));
    scans.push_back(TurnedClockwise(
        RenderScan(1800, 700, 300,
                   Prose(120, 160, 110, 14,
                         {"This page was scanned the wrong way", "round, and its text still reads",
                          "from the first line to the last."}))));
    scans.push_back(RenderScan(1200, 900, 300, {}));
    return scans;
}

/// The text of every page of `pdf` as a reader extracts it, one entry a page.
struct TReader {
    const char* Name;
    std::vector<std::string> (*Pages)(const std::string& pdf, const std::string& password);
};

std::vector<std::string> SplitPages(const std::string& text, int pages) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (int i = 0; i < pages; ++i) {
        const std::size_t end = text.find('\f', start);
        out.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

constexpr int CPages = 4;

const TReader CReaders[] = {
    {"pdftotext",
     [](const std::string& pdf, const std::string& password) {
         std::vector<std::string> argv{"pdftotext"};
         if (!password.empty()) {
             argv.insert(argv.end(), {"-upw", password});
         }
         argv.insert(argv.end(), {pdf, "-"});
         const CommandResult r = test::Run(argv);
         EXPECT_EQ(r.ExitCode, 0) << r.Errors;
         return SplitPages(r.Output, CPages);
     }},
    {"mupdf",
     [](const std::string& pdf, const std::string& password) {
         std::vector<std::string> argv{"mutool", "draw", "-q", "-F", "txt"};
         if (!password.empty()) {
             argv.insert(argv.end(), {"-p", password});
         }
         argv.push_back(pdf);
         std::vector<std::string> pages;
         for (int page = 1; page <= CPages; ++page) {
             std::vector<std::string> one = argv;
             one.push_back(std::to_string(page));
             const CommandResult r = test::Run(one);
             EXPECT_EQ(r.ExitCode, 0) << r.Errors;
             pages.push_back(r.Output);
         }
         return pages;
     }},
    {"pdf.js",
     [](const std::string& pdf, const std::string& password) {
         std::vector<std::string> argv{
             "node", std::string(PRESSGLINT_SOURCE_DIR) + "/tests/node/text.mjs", pdf};
         if (!password.empty()) {
             argv.push_back(password);
         }
         const CommandResult r = test::Run(argv);
         EXPECT_EQ(r.ExitCode, 0) << r.Errors;
         return SplitPages(r.Output, CPages);
     }},
};

/// The stored data of image object `object` of `pdf`, as it is in the file.
std::string ImageData(const std::string& pdf, int object) {
    return test::Run({"qpdf", "--show-object=" + std::to_string(object), "--raw-stream-data", pdf})
        .Output;
}

/// The words of `pdf` with their boxes as pdftotext -bbox gives them (the document's dates
/// aside).
std::string WordBoxes(const std::string& pdf) {
    const std::string html = test::Run({"pdftotext", "-bbox", pdf, "-"}).Output;
    const std::size_t doc = html.find("<doc>");
    return doc == std::string::npos ? std::string() : html.substr(doc);
}

class OcrTest : public ::testing::Test {
protected:
    void SetUp() override {
        FScans = Scans();
        FIn = FDir.File("scan.tif");
        WriteTiff(FIn, {GrayFrameOf(FScans[0]), Group4FrameOf(FScans[1]), GrayFrameOf(FScans[2]),
                        Group4FrameOf(FScans[3])});
    }
    /// Every reader reads every page's text with few errors, the blank page as nothing.
    void ExpectReadersRead(const std::string& pdf, const std::string& password = {}) {
        for (const TReader& reader : CReaders) {
            SCOPED_TRACE(reader.Name);
            const std::vector<std::string> pages = reader.Pages(pdf, password);
            ASSERT_EQ(pages.size(), FScans.size());
            for (std::size_t page = 0; page < pages.size(); ++page) {
                SCOPED_TRACE(page + 1);
                const double cer = CharacterErrorRate(FScans[page].Text, pages[page]);
                EXPECT_LT(cer, 0.02) << pages[page];
            }
        }
    }
    TempDir FDir;
    std::string FIn;
    std::vector<TScan> FScans;
};

TEST_F(OcrTest, WordsComeBackInOrderWhereTheyArePrintedInEveryReader) {
    const std::string pdf = FDir.File("scan.pdf");
    const CommandResult r = Cli({"--quiet", "--ocr", "deu+eng", FIn, pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(r.Errors, ""); // the blank page is no failure
    EXPECT_EQ(r.Output, "");
    ASSERT_TRUE(QpdfCheck(pdf));
    ExpectReadersRead(pdf);
    // Each word of the upright pages lies on its printed word: the same start, 0.9 to 1.1
    // times its width (a point of slack for one-letter words), its middle inside the
    // printed line.
    const std::vector<PdfWord> words = PdfWords(pdf);
    double worst = 0; // the largest deviation of a word's width
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        std::vector<PdfWord> on;
        std::copy_if(words.begin(), words.end(), std::back_inserter(on),
                     [page](const PdfWord& w) { return w.Page == page; });
        const std::vector<TScanWord>& printed = FScans[page - 1].Words;
        ASSERT_EQ(on.size(), printed.size());
        for (std::size_t i = 0; i < on.size(); ++i) {
            SCOPED_TRACE(printed[i].Text);
            EXPECT_EQ(on[i].Text, printed[i].Text);
            const double left = printed[i].Left * CPointsPerPixel;
            const double width = (printed[i].Right - printed[i].Left) * CPointsPerPixel;
            EXPECT_NEAR(on[i].XMin, left, 1.0);
            EXPECT_NEAR(on[i].XMax - on[i].XMin, width, std::max(0.1 * width, 1.0));
            worst = std::max(worst, std::abs(on[i].XMax - on[i].XMin - width) / width);
            const double middle = (on[i].YMin + on[i].YMax) / 2;
            EXPECT_GT(middle, printed[i].Band.Top * CPointsPerPixel);
            EXPECT_LT(middle, printed[i].Band.Bottom * CPointsPerPixel);
        }
    }
    std::cout << "largest deviation of a word's width: " << worst * 100 << " %\n";
    // The turned page's words stand where they are printed, down the page.
    std::vector<PdfWord> turned;
    std::copy_if(words.begin(), words.end(), std::back_inserter(turned),
                 [](const PdfWord& w) { return w.Page == 3; });
    const std::vector<TScanWord>& printed = FScans[2].Words;
    ASSERT_EQ(turned.size(), printed.size());
    for (std::size_t i = 0; i < turned.size(); ++i) {
        SCOPED_TRACE(printed[i].Text);
        EXPECT_EQ(turned[i].Text, printed[i].Text);
        EXPECT_NEAR(turned[i].YMin, printed[i].Top * CPointsPerPixel, 1.5);
        EXPECT_NEAR(turned[i].YMax, printed[i].Bottom * CPointsPerPixel,
                    std::max(0.1 * (printed[i].Bottom - printed[i].Top) * CPointsPerPixel, 1.5));
        const double middle = (turned[i].XMin + turned[i].XMax) / 2;
        EXPECT_GT(middle, printed[i].Band.Left * CPointsPerPixel);
        EXPECT_LT(middle, printed[i].Band.Right * CPointsPerPixel);
    }
}

TEST_F(OcrTest, RotatePagesShowsTheTurnedPageUprightWithItsImageAsItIs) {
    const std::string pdf = FDir.File("upright.pdf"), plain = FDir.File("plain.pdf");
    ASSERT_EQ(Cli({"--quiet", FIn, plain}).ExitCode, 0);
    const CommandResult r = Cli({"--quiet", "--ocr", "deu+eng", "--rotate-pages", FIn, pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(pdf));
    const CommandResult info = test::Run({"pdfinfo", "-f", "1", "-l", "4", pdf});
    for (int page = 1; page <= 4; ++page) {
        const std::regex line("Page +" + std::to_string(page) + " rot: +" +
                              (page == 3 ? "270" : "0") + "\n");
        EXPECT_TRUE(std::regex_search(info.Output, line)) << page << info.Output;
    }
    // Shown upright, the turned page's text reads across, line by line.
    const std::vector<std::string> pages = CReaders[0].Pages(pdf, {});
    EXPECT_LT(CharacterErrorRate(FScans[2].Text, pages[2]), 0.02) << pages[2];
    const std::vector<PdfWord> words = PdfWords(pdf);
    std::vector<PdfWord> turned;
    std::copy_if(words.begin(), words.end(), std::back_inserter(turned),
                 [](const PdfWord& w) { return w.Page == 3; });
    ASSERT_GE(turned.size(), 2U);
    EXPECT_LT(turned[0].XMax, turned[1].XMin); // the first two words side by side
    EXPECT_NEAR(turned[0].YMin, turned[1].YMin, 1);
    // The images as without recognition.
    const std::vector<ListedImage> a = ListImages(plain), b = ListImages(pdf);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(ImageData(plain, a[i].Object), ImageData(pdf, b[i].Object));
    }
}

TEST_F(OcrTest, ImagesAndPagesStayAsWithoutRecognition) {
    for (const char* mode : {"auto", "jpeg", "lossless"}) {
        SCOPED_TRACE(mode);
        const std::string plain = FDir.File("plain.pdf"), ocr = FDir.File("ocr.pdf");
        ASSERT_EQ(Cli({"--quiet", "--mode", mode, FIn, plain}).ExitCode, 0);
        ASSERT_EQ(Cli({"--quiet", "--mode", mode, "--ocr", "deu+eng", FIn, ocr}).ExitCode, 0);
        ASSERT_TRUE(QpdfCheck(ocr));
        const std::vector<ListedImage> a = ListImages(plain), b = ListImages(ocr);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].Page, b[i].Page);
            EXPECT_EQ(a[i].Encoding, b[i].Encoding);
            const std::string bytes = ImageData(plain, a[i].Object);
            EXPECT_FALSE(bytes.empty());
            EXPECT_TRUE(bytes == ImageData(ocr, b[i].Object)) << "the image's data changed";
        }
        const std::vector<PageSize> pa = PdfPageSizes(plain), pb = PdfPageSizes(ocr);
        ASSERT_EQ(pa.size(), pb.size());
        for (std::size_t i = 0; i < pa.size(); ++i) {
            EXPECT_EQ(pa[i].Width, pb[i].Width);
            EXPECT_EQ(pa[i].Height, pb[i].Height);
        }
    }
}

TEST_F(OcrTest, EncryptedDocumentsReadTheSameOnceDecrypted) {
    const std::string pdf = FDir.File("secret.pdf"), user = FDir.File("user.txt");
    WriteFileText(user, "Geheim\n");
    const CommandResult r = Cli({"--quiet", "--ocr", "deu+eng", "--encrypt", "128",
                                 "--user-password-file", user, FIn, pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(pdf, "Geheim"));
    ExpectReadersRead(pdf, "Geheim");
}

TEST_F(OcrTest, ArchivalDocumentsKeepTheirTextLayerAndConform) {
    // The layer's font declares the program's widths, as PDF/A-1 asks of every font.
    for (const char* mode : {"auto", "jpeg"}) {
        SCOPED_TRACE(mode);
        const std::string pdf = FDir.File(std::string("archival-") + mode + ".pdf");
        const CommandResult r =
            Cli({"--quiet", "--mode", mode, "--ocr", "deu+eng", "--pdfa", FIn, pdf});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        ASSERT_TRUE(QpdfCheck(pdf));
        EXPECT_TRUE(PdfACheck(pdf));
        ExpectReadersRead(pdf);
    }
}

TEST_F(OcrTest, SidecarHoldsThePagesTextApartByFormFeeds) {
    const auto expectPages = [this](const std::string& text) {
        const std::vector<std::string> pages = SplitPages(text, CPages);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), CPages - 1);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_LT(CharacterErrorRate(FScans[i].Text, pages[i]), 0.02) << pages[i];
        }
    };
    {
        SCOPED_TRACE("file");
        const std::string txt = FDir.File("scan.txt");
        const CommandResult r =
            Cli({"--quiet", "--ocr", "deu+eng", "--sidecar", txt, FIn, FDir.File("a.pdf")});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        expectPages(ReadFileText(txt));
    }
    {
        SCOPED_TRACE("standard output");
        const CommandResult r =
            Cli({"--quiet", "--ocr=deu+eng", "--sidecar=-", FIn, FDir.File("b.pdf")});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        expectPages(r.Output);
    }
    {
        SCOPED_TRACE("--outdir");
        const std::string out = FDir.File("out");
        const CommandResult r =
            Cli({"--quiet", "--ocr", "deu+eng", "--sidecar", ".", "--outdir", out, FIn});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_TRUE(QpdfCheck(out + "/scan.pdf"));
        expectPages(ReadFileText(out + "/scan.txt"));
        EXPECT_EQ(DirectoryNames(out), (std::vector<std::string>{"scan.pdf", "scan.txt"}));
    }
}

TEST_F(OcrTest, UsageErrorsNameTheMistake) {
    struct Case {
        std::vector<std::string> Args;
        const char* Message;
    };
    const Case cases[] = {
        {{"--ocr", "xyz", FIn}, "--ocr: language xyz is not installed (installed: deu, eng"},
        {{"--ocr", "deu+qqq+zzz", FIn}, "language qqq, zzz are not installed"},
        {{"--ocr", "eng+", FIn}, "--ocr: Not a list of languages"},
        {{"--ocr", "../../eng", FIn}, "--ocr: Not a list of languages"},
        {{"--sidecar", "a.txt", FIn}, "--sidecar needs --ocr"},
        {{"--ocr", "eng", "--sidecar", "-", FIn, "-"}, "cannot both go to standard output"},
        {{"--ocr", "eng", "--sidecar", ".", FIn}, "--sidecar . needs --outdir"},
        {{"--ocr", "eng", "--sidecar", "a.txt", "--outdir", "out", FIn},
         "with --outdir, --sidecar takes '.'"},
        {{"--jobs", "2", FIn}, "--jobs needs --outdir or --ocr"},
        {{"--rotate-pages", FIn}, "--rotate-pages needs --ocr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        const CommandResult r = Cli(c.Args);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Errors.find(c.Message), std::string::npos) << r.Errors;
        EXPECT_EQ(r.Output, "");
    }
    EXPECT_EQ(DirectoryNames(FDir.Path().string()), (std::vector<std::string>{"scan.tif"}));
}

TEST_F(OcrTest, PagesRecognisedSideBySideGiveTheSameDocument) {
    // The pages recognised one at a time and four at once: the same text layer, in order.
    const std::string one = FDir.File("one.pdf"), four = FDir.File("four.pdf");
    ASSERT_EQ(Cli({"--quiet", "--ocr", "deu+eng", "--jobs", "1", FIn, one}).ExitCode, 0);
    ASSERT_EQ(Cli({"--quiet", "--ocr", "deu+eng", "-j", "4", FIn, four}).ExitCode, 0);
    const std::string a = WordBoxes(one);
    EXPECT_NE(a.find("<word"), std::string::npos);
    EXPECT_TRUE(a == WordBoxes(four));
}

TEST_F(OcrTest, AProcessWithoutTheThreadLimitStartsItselfAgainWithItAndWritesTheSame) {
    // Without OMP_THREAD_LIMIT the command executes itself once more with it: the arguments,
    // standard input and output go along, and the document is the one of a limited run.
    const std::string limited = FDir.File("limited.pdf"), unlimited = FDir.File("unlimited.pdf");
    ASSERT_EQ(Cli({"--quiet", "--ocr", "deu+eng", FIn, limited}).ExitCode, 0);
    const CommandResult r = test::Run({"env", "-u", "OMP_THREAD_LIMIT", PRESSGLINT_CLI, "--ocr",
                                       "deu+eng", "--sidecar", "-", "-", unlimited},
                                      ReadFileText(FIn));
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(std::count(r.Output.begin(), r.Output.end(), '\f'), CPages - 1); // the sidecar
    ASSERT_TRUE(QpdfCheck(unlimited));
    const std::string a = WordBoxes(limited);
    EXPECT_NE(a.find("<word"), std::string::npos);
    EXPECT_TRUE(a == WordBoxes(unlimited));
}

TEST_F(OcrTest, APageWhoseRecognitionFailsKeepsItsImageAndIsReported) {
    // Pages drawn by hand: one whose pixels cannot be had for recognition, one whose decoder
    // fails when asked again, and a blank one, which is no failure.
    const std::string pdf = FDir.File("failed.pdf");
    std::vector<std::string> warnings;
    TConversionOptions options;
    options.OpenAfterCreate = false;
    options.OcrLanguages = "eng";
    options.Warning = [&warnings](const std::string& text) { warnings.push_back(text); };
    std::vector<std::string> texts;
    options.PageText = [&texts](const TDrawnPage&, const std::string& text) {
        texts.push_back(text);
    };
    TConvertedDocument document(pdf, options, {}, 3);
    document.BeginPage({200, 100}, "a.tif", 0);
    document.PageDrawn({.Source = "a.tif", .Frame = 0, .Decode = {}, .Recognised = {}});
    document.BeginPage({200, 100}, "a.tif", 1);
    document.PageDrawn({.Source = "a.tif",
                        .Frame = 1,
                        .Decode = [](TBitmap&) { throw EOcrError("the decoder broke"); },
                        .Recognised = {}});
    document.BeginPage({200, 100}, "a.tif", 2);
    document.PageDrawn({.Source = "a.tif",
                        .Frame = 2,
                        .Decode =
                            [](TBitmap& target) {
                                target.SetSize(400, 200);
                                target.Canvas().Brush().Color = clWhite;
                                target.Canvas().FillRect({0, 0, 400, 200});
                            },
                        .Recognised = {}});
    EXPECT_EQ(document.Finish().PageCount, 3U);
    ASSERT_TRUE(QpdfCheck(pdf));
    EXPECT_EQ(PdfPageSizes(pdf).size(), 3U);
    ASSERT_EQ(warnings.size(), 2U);
    EXPECT_EQ(warnings[0].rfind("page 1 of a.tif has no text layer: EOcrError: ", 0), 0U)
        << warnings[0];
    EXPECT_EQ(warnings[1], "page 2 of a.tif has no text layer: EOcrError: the decoder broke");
    EXPECT_EQ(texts, (std::vector<std::string>{"", "", ""}));
}

TEST(OcrLayer, SkewedAndTablePagesReadInOrderInEveryReader) {
    TempDir dir;
    // Prose fed in 1.5 degrees askew, and a table of three columns read row by row.
    const TScan skewed =
        Skewed(RenderScan(2400, 1000, 300,
                          Prose(150, 180, 80, 11,
                                {"A page that went through the feeder at a slant keeps its lines",
                                 "straight in the text layer, each set on the baseline that the",
                                 "recogniser found at the middle of the line, so that the words",
                                 "of one line stay together and the lines keep their order when",
                                 "a reader takes the text of the page for a search or a copy."})),
               1.5);
    std::vector<TScanLine> cells;
    const char* rows[][3] = {{"Item", "Count", "Price"},
                             {"Paper", "500", "4.20"},
                             {"Toner", "2", "61.00"},
                             {"Staples", "1000", "2.75"}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            cells.push_back({rows[r][c], 150 + c * 600, 180 + r * 90, 11});
        }
    }
    const TScan table = RenderScan(2400, 600, 300, cells);
    std::string tableText;
    for (const auto& row : rows) {
        tableText += std::string(row[0]) + " " + row[1] + " " + row[2] + "\n";
    }
    const std::string in = dir.File("kinds.tif"), pdf = dir.File("kinds.pdf");
    WriteTiff(in, {GrayFrameOf(skewed), Group4FrameOf(table)});
    const CommandResult r = Cli({"--quiet", "--ocr", "eng", in, pdf});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    ASSERT_TRUE(QpdfCheck(pdf));
    const std::string references[] = {skewed.Text, tableText};
    for (const TReader& reader : CReaders) {
        SCOPED_TRACE(reader.Name);
        const std::vector<std::string> pages = reader.Pages(pdf, {});
        for (std::size_t page = 0; page < 2; ++page) {
            SCOPED_TRACE(page + 1);
            const double cer = CharacterErrorRate(references[page], pages[page]);
            std::cout << reader.Name << " page " << page + 1 << " CER " << cer * 100 << " %\n";
            EXPECT_LT(cer, 0.02) << pages[page];
        }
    }
    // Every word of the skewed page has its middle inside its printed line across the word.
    const std::vector<PdfWord> words = PdfWords(pdf);
    std::size_t inside = 0, on = 0;
    for (const PdfWord& w : words) {
        if (w.Page != 1 || on >= skewed.Words.size()) {
            continue;
        }
        const TScanWord& p = skewed.Words[on++];
        const double x = (w.XMin + w.XMax) / 2 / CPointsPerPixel;
        const double y = (w.YMin + w.YMax) / 2 / CPointsPerPixel;
        const bool hit = x > p.Band.Left && x < p.Band.Right && y > p.Band.Top && y < p.Band.Bottom;
        inside += hit ? 1 : 0;
    }
    EXPECT_EQ(on, skewed.Words.size());
    EXPECT_EQ(inside, on);
}

} // namespace
} // namespace pressglint::test
