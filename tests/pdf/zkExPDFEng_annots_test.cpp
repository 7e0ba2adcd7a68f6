// Annotations and actions: their objects byte for byte at input resolutions 96 and 300, what
// AddAnnotItem refuses, the page's /Annots and /AA, and the written files as qpdf, poppler
// and mupdf read them, with and without RC4 encryption.

#include "PdfEngineFixture.h"
#include "pdf/zkPDFUtils.h"
#include "support/Json.h"
#include "support/PdfProbe.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pressglint::test {
namespace {

class PdfAnnots : public PdfEngineTest {
protected:
    /// Positions in pixels at input resolution `res`, a page of 800 x 1000 native pixels
    /// (600 x 750 points), output to doc.pdf.
    void Setup(TzkPDFEngine& e, int res = CPixelsPerInch) {
        Configure(e, Dir.File("doc"), 800, 1000);
        e.SetInputXRes(res);
        e.SetInputYRes(res);
    }

    /// The date every annotation of the pinned clock carries in /M.
    static std::string M() { return "/M <" + GetHexOfStr(FormatPDFDate(Now())) + ">"; }

    /// The bytes of attachment `name` as `pdfdetach -saveall` extracts them from doc.pdf.
    std::vector<std::uint8_t> Detached(const std::string& name, const std::string& password = {}) {
        const std::string out = Dir.File("detached");
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        std::vector<std::string> argv{"pdfdetach", "-saveall", "-o", out + "/"};
        if (!password.empty()) {
            argv.insert(argv.end(), {"-upw", password});
        }
        argv.push_back(Path());
        const CommandResult save = test::Run(argv);
        EXPECT_EQ(save.ExitCode, 0) << save.Errors;
        EXPECT_EQ(save.Errors, "");
        return ReadFileBytes(out + "/" + name);
    }

    /// A file of every byte value, `repeat` times over.
    std::string BinaryFile(const std::string& name, int repeat) {
        std::vector<std::uint8_t> bytes;
        for (int r = 0; r < repeat; ++r) {
            for (int b = 0; b < 256; ++b) {
                bytes.push_back(static_cast<std::uint8_t>(b ^ r));
            }
        }
        WriteFileBytes(Dir.File(name), bytes);
        return Dir.File(name);
    }
};

/// An annotation of kind T at (l, t)-(r, b), each multiplied by k.
template <typename T> std::unique_ptr<T> Make(double k, double l, double t, double r, double b) {
    auto a = std::make_unique<T>();
    a->Rect = zkRect(l * k, t * k, r * k, b * k);
    return a;
}

std::vector<TzkPoint> Points(double k, std::initializer_list<TzkPoint> list) {
    std::vector<TzkPoint> out;
    for (const TzkPoint& p : list) {
        out.push_back(zkPoint(p.X * k, p.Y * k));
    }
    return out;
}

constexpr char CRect[] = "/Type /Annot/Rect [75.0000 675.0000 225.0000 600.0000]";
constexpr char CBlack[] = "/C [0.0000 0.0000 0.0000]";
constexpr char CEmpty[] = "<FEFF>";

TEST_F(PdfAnnots, EveryKindByteForByteAtInputResolutions96And300) {
    const std::string m = M();
    const std::string e = CEmpty;
    const std::string bs = "/BS << /W 1/D [3] /S /S>>";
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TzkPDFAnnot>(double k)> Make;
        std::string Entries; ///< after /Rect
    };
    const Case cases[] = {
        {"note, closed, with a dashed brush",
         [](double k) {
             auto a = Make<TzkPDFTextAnnot>(k, 100, 100, 300, 200);
             a->Brush = std::make_unique<TzkAnnotBrush>(2, TzkAnnotBrushStyle::absDashed);
             return a;
         },
         "/Subtype /Text /T " + e + CBlack + "/Subj" + e + m + "/Name /Note/Contents " + e +
             "/Open false/BS << /W 2/S /D >>"},
        {"note with texts",
         [](double k) {
             auto a = Make<TzkPDFTextAnnot>(k, 100, 100, 300, 200);
             a->Title = u"AB";
             a->Subject = u"Ω";
             a->Contents = u"日";
             a->Name = TzkTextNote::tnNewParagraph;
             a->Open = true;
             a->BorderColor = clRed;
             return a;
         },
         "/Subtype /Text /T <FEFF00410042>/C [1.0000 0.0000 0.0000]/Subj<FEFF03A9>" + m +
             "/Name /NewParagraph/Contents <FEFF65E5>/Open true"},
        {"free text", [](double k) { return Make<TzkPDFFreeTextAnnot>(k, 100, 100, 300, 200); },
         // Its /DA names the form font in /DR (10); its appearance follows (11).
         "/Subtype /FreeText/Contents " + e + "/DA <" +
             GetHexOfStr("0.0000 0.0000 0.0000 rg /F0 10 Tf") + ">/DS <" +
             GetHexOfStr(ToUnicodeBytes(u"font: Arial 10pt; text-align:left; color: #000000")) +
             ">/Q 0/AP << /N 11 0 R >>"},
        {"link without border",
         [](double k) { return Make<TzkPDFLinkAnnot>(k, 100, 100, 300, 200); },
         std::string("/Subtype /Link/H /I/Border [0 0 0]") + CBlack},
        {"line: its end points are the rectangle's corners",
         [](double k) {
             auto a = Make<TzkPDFLineAnnot>(k, 100, 100, 300, 200);
             a->Line = TzkLine{100 * k, 100 * k, 300 * k, 200 * k};
             a->EndStyle = TzkLineStyle::lsRClosedArrow;
             // A brush beside the border fields: the one /BS comes from the fields.
             a->Brush = std::make_unique<TzkAnnotBrush>(5, TzkAnnotBrushStyle::absInset);
             return a;
         },
         "/Subtype /Line/L [75.0000 675.0000 225.0000 600.0000]" + bs +
             "/LE [/None /RClosedArrow]" + CBlack + "/IC []/Contents " + e + " /T " + e + "/Subj" +
             e + m},
        {"square with margins and a cleaned dash pattern",
         [](double k) {
             auto a = Make<TzkPDFSquareAnnot>(k, 100, 100, 300, 200);
             a->DifferRect = zkRect(4 * k, 8 * k, 12 * k, 16 * k);
             a->BorderPattern = "3 x ] /Evil 2 -1 0.5";
             a->BorderStyle = TzkBorderStyle::brDashed;
             a->InteriorColor = clYellow;
             a->Cloudy = true;
             a->SetCloudIntensity(7);
             return a;
         },
         std::string("/Subtype /Square/BS << /W 1/D [3 2 0.5] /S /D>>") + CBlack +
             "/IC [1.0000 1.0000 0.0000]/Contents " + e +
             " /BE << /S /C /I 2>> /RD [3.0000 6.0000 9.0000 12.0000] /T " + e + "/Subj" + e + m},
        {"circle", [](double k) { return Make<TzkPDFCircleAnnot>(k, 100, 100, 300, 200); },
         "/Subtype /Circle" + bs + CBlack + "/IC []/Contents " + e +
             " /BE << /S /S /I 0>>/RD [0.0000 0.0000 0.0000 0.0000] /T " + e + "/Subj" + e + m},
        {"polygon",
         [](double k) {
             auto a = Make<TzkPDFPolygonAnnot>(k, 100, 100, 300, 200);
             a->Vertices = Points(k, {{100, 100}, {300, 100}, {200, 200}});
             return a;
         },
         "/Subtype /Polygon /Vertices [75.0000 675.0000 225.0000 675.0000 150.0000 600.0000 ] " +
             bs + CBlack + " /IC []/Contents " + e + " /BE << /S /S /I 0>>/T " + e + "/Subj" + e +
             m},
        {"poly-line",
         [](double k) {
             auto a = Make<TzkPDFPolylineAnnot>(k, 100, 100, 300, 200);
             a->Vertices = Points(k, {{100, 200}, {300, 100}});
             a->StartStyle = TzkLineStyle::lsCircle;
             a->EndStyle = TzkLineStyle::lsOpenArrow;
             return a;
         },
         "/Subtype /PolyLine /Vertices [75.0000 600.0000 225.0000 675.0000 ] " + bs + CBlack +
             "/LE [/Circle /OpenArrow] /IC [] /BE << /S /S /I 0>> /T " + e + "/Contents " + e +
             "/Subj" + e + m},
        {"stamp",
         [](double k) {
             auto a = Make<TzkPDFStampAnnot>(k, 100, 100, 300, 200);
             a->StampType = TzkStampType::stNotForPublicRelease;
             return a;
         },
         std::string("/Subtype /Stamp /Name /NotForPublicRelease") + CBlack + " /Contents " + e +
             "/T " + e + "/Subj" + e + m},
        {"strike-out with one quadrilateral and a spare point",
         [](double k) {
             auto a = Make<TzkPDFTextMarkupAnnot>(k, 100, 100, 300, 200);
             a->TextStyle = TzkTextStyle::tsStrikeOut;
             a->QuadPoints = Points(k, {{100, 100}, {300, 100}, {100, 200}, {300, 200}, {5, 5}});
             return a;
         },
         "/Subtype /StrikeOut/QuadPoints [75.0000 675.0000 225.0000 675.0000 75.0000 600.0000 "
         "225.0000 600.0000 ]/Contents " +
             e + CBlack + "  /T " + e + "/Subj" + e + m},
        {"highlight without points: the rectangle is the area",
         [](double k) { return Make<TzkPDFTextMarkupAnnot>(k, 100, 100, 300, 200); },
         "/Subtype /Highlight/QuadPoints [75.0000 675.0000 225.0000 675.0000 75.0000 600.0000 "
         "225.0000 600.0000 ]/Contents " +
             e + CBlack + "  /T " + e + "/Subj" + e + m},
        {"caret",
         [](double k) {
             auto a = Make<TzkPDFCaretAnnot>(k, 100, 100, 300, 200);
             a->DifferRect = zkRect(4 * k, 4 * k, 4 * k, 4 * k);
             return a;
         },
         std::string("/Subtype /Caret /Sy /P") + CBlack + "/Contents " + e +
             " /RD [3.0000 3.0000 3.0000 3.0000] /T " + e + "/Subj" + e + m},
        {"ink",
         [](double k) {
             auto a = Make<TzkPDFInkAnnot>(k, 100, 100, 300, 200);
             a->InkPoints = Points(k, {{100, 200}, {200, 100}, {300, 200}});
             return a;
         },
         "/Subtype /Ink /InkList [[75.0000 600.0000 150.0000 675.0000 225.0000 600.0000 ]] " +
             std::string(CBlack) + "/Contents " + e + " /T " + e + "/Subj" + e + m},
    };
    for (int res : {96, 300}) {
        const double k = res / 96.0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(res));
            TzkPDFEngine eng;
            Setup(eng, res);
            eng.BeginDoc();
            ASSERT_TRUE(eng.AddAnnotItem(c.Make(k)));
            const std::string pdf = WriteDoc(eng);
            ASSERT_TRUE(QpdfCheck(Path()));
            // The annotation took number 6 when it was added; its page (7) lists it.
            EXPECT_EQ(DictionaryBody(pdf, 6), CRect + c.Entries);
            EXPECT_NE(DictionaryBody(pdf, 7).find("/Annots [6 0 R]"), std::string::npos)
                << DictionaryBody(pdf, 7);
        }
    }
}

TEST_F(PdfAnnots, FileAttachmentEmbedsTheFileUnderItsOwnName) {
    const std::string file = BinaryFile("data.bin", 8);
    for (bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        TzkPDFEngine e;
        Setup(e);
        e.Compression().SetEnabled(compressed);
        e.BeginDoc();
        auto a = Make<TzkPDFFileAttachmentAnnot>(1, 100, 100, 300, 200);
        a->AttachedFileName = file;
        a->FileAttachmentIcon = TzkFileAttachmentIcon::faPaperclip;
        ASSERT_TRUE(e.AddAnnotItem(std::move(a)));
        const std::string pdf = WriteDoc(e);
        ASSERT_TRUE(QpdfCheck(Path()));
        // Page 7, contents 8, length 9; at the end the embedded file (10), then the
        // annotation (6) that points at it.
        EXPECT_EQ(DictionaryBody(pdf, 6),
                  CRect + std::string("/Subtype /FileAttachment/Name /Paperclip") + CBlack +
                      "/Subj<FEFF>/Contents <FEFF> /T <FEFF>" + M() + "/FS << /Type /Filespec/F <" +
                      GetHexOfStr("data.bin") + ">/EF << /F 10 0 R >> >>");
        EXPECT_LT(pdf.find("\n10 0 obj"), pdf.find("\n6 0 obj"));
        const std::string expectedDict =
            compressed ? "/Type /EmbeddedFile/Length " : "/Type /EmbeddedFile/Length 2048\r\n>>";
        EXPECT_NE(ObjectText(pdf, 10).find(expectedDict), std::string::npos) << ObjectText(pdf, 10);

        const CommandResult list = test::Run({"pdfdetach", "-list", Path()});
        EXPECT_EQ(list.Output, "1 embedded files\n1: data.bin\n");
        EXPECT_EQ(list.Errors, "");
        EXPECT_EQ(Detached("data.bin"), ReadFileBytes(file));
    }
}

TEST_F(PdfAnnots, IconNamesAndOutOfRangeValuesAreValidNames) {
    const std::pair<TzkFileAttachmentIcon, const char*> icons[] = {
        {TzkFileAttachmentIcon::faGraph, "/Name /Graph"},
        {TzkFileAttachmentIcon::faPaperclip, "/Name /Paperclip"},
        {TzkFileAttachmentIcon::faPushPin, "/Name /PushPin"},
        {TzkFileAttachmentIcon::faTag, "/Name /Tag"},
        // A value no enumerator has falls back to the first name.
        {static_cast<TzkFileAttachmentIcon>(200), "/Name /Graph"},
    };
    const std::string file = BinaryFile("x.bin", 1);
    for (const auto& [icon, name] : icons) {
        TzkPDFEngine e;
        Setup(e);
        e.BeginDoc();
        auto a = Make<TzkPDFFileAttachmentAnnot>(1, 100, 100, 300, 200);
        a->AttachedFileName = file;
        a->FileAttachmentIcon = icon;
        ASSERT_TRUE(e.AddAnnotItem(std::move(a)));
        const std::string pdf = WriteDoc(e);
        EXPECT_NE(DictionaryBody(pdf, 6).find(name), std::string::npos) << DictionaryBody(pdf, 6);
    }
    const std::pair<std::string, std::string> names[] = {
        {"Approved", "/Approved"}, {"A B", "/A#20B"},       {"a/b#c", "/a#2Fb#23c"},
        {"(x)", "/#28x#29"},       {"\xC3\xA4", "/#C3#A4"}, {"", "/"},
    };
    for (const auto& [in, out] : names) {
        EXPECT_EQ(PDFName(in), out) << in;
    }
}

TEST_F(PdfAnnots, RefusedAnnotationsUseNoNumberAndNoPageListsThem) {
    struct TStranger : TzkPDFAnnot {};
    TzkPDFEngine e;
    Setup(e);
    e.Page().SetLeftMargin(50);
    e.Page().SetTopMargin(100);
    e.Page().SetHeaderHeight(20);
    e.Page().SetBottomMargin(100);
    // Outside a document.
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 0, 0, 10, 10)));
    e.BeginDoc();
    // The content band is (50, 120)-(800, 900): Rect counts from its top-left corner.
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, -1, 0, 10, 10)));
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 0, -1, 10, 10)));
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 751, 0, 800, 10)));
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 0, 781, 10, 800)));
    EXPECT_FALSE(e.AddAnnotItem(std::make_unique<TStranger>()));
    auto missing = Make<TzkPDFFileAttachmentAnnot>(1, 0, 0, 10, 10);
    missing->AttachedFileName = Dir.File("no such file");
    EXPECT_FALSE(e.AddAnnotItem(std::move(missing)));
    auto directory = Make<TzkPDFFileAttachmentAnnot>(1, 0, 0, 10, 10);
    directory->AttachedFileName = Dir.Path().string();
    EXPECT_FALSE(e.AddAnnotItem(std::move(directory)));
    EXPECT_FALSE(e.AddAnnotItem(nullptr));
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, std::nan(""), 0, 10, 10)));
    EXPECT_FALSE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 0, 0, HUGE_VAL, 10)));
    // The band's edges themselves are inside; so is a header band that is open: the
    // annotation still belongs to the page's content band.
    EXPECT_TRUE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 0, 0, 20, 20)));
    e.BeginHeader();
    EXPECT_TRUE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 750, 780, 760, 790)));
    e.EndHeader();
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
    EXPECT_NE(DictionaryBody(pdf, 6).find("/Rect [37.5000 660.0000 52.5000 645.0000]"),
              std::string::npos);
    EXPECT_NE(DictionaryBody(pdf, 7).find("/Rect [600.0000 75.0000 607.5000 67.5000]"),
              std::string::npos);
    EXPECT_NE(DictionaryBody(pdf, 8).find("/Annots [6 0 R 7 0 R]"), std::string::npos)
        << DictionaryBody(pdf, 8);
}

TEST_F(PdfAnnots, AnnotationsOfPagesNotWrittenAreNotWritten) {
    TzkPDFEngine e;
    Setup(e);
    e.SetPagesToRender("2");
    e.BeginDoc();
    ASSERT_TRUE(e.AddAnnotItem(Make<TzkPDFTextAnnot>(1, 100, 100, 300, 200))); // 6, page 1
    auto link = Make<TzkPDFLinkAnnot>(1, 100, 100, 300, 200);
    auto go = std::make_unique<TzkAnnotGoToAction>();
    go->Page = 1; // never written: the link gets no action
    link->Action = std::move(go);
    e.NewPage();
    ASSERT_TRUE(e.AddAnnotItem(std::move(link))); // 7, page 2
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    EXPECT_EQ(ObjectText(pdf, 6), "6 0 obj\r\nnull\r\nendobj\r\n");
    EXPECT_EQ(DictionaryBody(pdf, 7),
              CRect + std::string("/Subtype /Link/H /I/Border [0 0 0]") + CBlack);
    EXPECT_NE(DictionaryBody(pdf, 8).find("/Annots [7 0 R]"), std::string::npos)
        << DictionaryBody(pdf, 8);
}

TEST_F(PdfAnnots, ActionsByteForByteAtInputResolutions96And300) {
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<TzkAnnotAction>(double k)> Make;
        std::string Entries; ///< after "/A << /Type /Action/S ", up to " >> "; empty: no /A
    };
    const auto go = [](TzkGoToOptions options, int page, double k) {
        auto a = std::make_unique<TzkAnnotGoToAction>();
        a->Page = page;
        a->Options = options;
        a->Rect = zkRect(100 * k, 200 * k, 300 * k, 400 * k);
        a->SetZoom(2);
        return a;
    };
    const Case cases[] = {
        {"fit", [&](double k) { return go(TzkGoToOptions::goFit, 1, k); },
         "/GoTo/D [7 0 R /Fit  ]"},
        {"left, top and zoom", [&](double k) { return go(TzkGoToOptions::goDefault, 1, k); },
         "/GoTo/D [7 0 R /XYZ 75.0000 600.0000 2 ]"},
        {"fit width", [&](double k) { return go(TzkGoToOptions::goFitWidth, 1, k); },
         "/GoTo/D [7 0 R /FitH 600.0000  ]"},
        {"fit height", [&](double k) { return go(TzkGoToOptions::goFitHeight, 1, k); },
         "/GoTo/D [7 0 R /FitV 75.0000  ]"},
        {"fit rectangle", [&](double k) { return go(TzkGoToOptions::goFitRect, 1, k); },
         "/GoTo/D [7 0 R /FitR 75.0000 450.0000 225.0000 600.0000  ]"},
        {"a page not written", [&](double k) { return go(TzkGoToOptions::goFit, 2, k); }, ""},
        {"page 0", [&](double k) { return go(TzkGoToOptions::goFit, 0, k); }, ""},
        {"URI",
         [](double) {
             return std::make_unique<TzkAnnotLinkAction>("https://example.org/\xC3\xA4 b");
         },
         "/URI /URI <" + GetHexOfStr("https://example.org/%C3%A4%20b") + ">"},
        {"named",
         [](double) { return std::make_unique<TzkAnnotNamedAction>(TzkActionName::anLastPage); },
         "/Named/N  /LastPage"},
        {"remote go-to",
         [](double k) {
             auto a = std::make_unique<TzkAnnotRemoteGotoAction>();
             a->FilePath = "other.pdf";
             a->Page = 3;
             a->Options = TzkGoToOptions::goFitWidth;
             a->Rect = zkRect(0, 200 * k, 0, 0);
             a->NewWindow = true;
             return a;
         },
         "/GoToR/F <" + GetHexOfStr("other.pdf") + ">/D [2 /FitH 600.0000  ] /NewWindow true"},
        {"launch",
         [](double) {
             auto a = std::make_unique<TzkAnnotLaunchAction>();
             a->FilePath = "run me.sh";
             return a;
         },
         "/Launch/F <" + GetHexOfStr("run me.sh") + "> /NewWindow false"},
        {"JavaScript", [](double) { return std::make_unique<TzkAnnotJSAction>(u"x=\u00E9;"); },
         "/JavaScript/JS <FEFF0078003D00E9003B>"},
    };
    for (int res : {96, 300}) {
        const double k = res / 96.0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(res));
            TzkPDFEngine e;
            Setup(e, res);
            e.BeginDoc();
            auto link = Make<TzkPDFLinkAnnot>(k, 100, 100, 300, 200);
            link->Action = c.Make(k);
            ASSERT_TRUE(e.AddAnnotItem(std::move(link)));
            const std::string pdf = WriteDoc(e);
            ASSERT_TRUE(QpdfCheck(Path()));
            const std::string a =
                c.Entries.empty() ? "" : "/A << /Type /Action/S " + c.Entries + " >> ";
            EXPECT_EQ(DictionaryBody(pdf, 6),
                      CRect + std::string("/Subtype /Link/H /I/Border [0 0 0]") + CBlack + a);
        }
    }
}

TEST_F(PdfAnnots, PageOpenAndCloseActions) {
    TzkPDFEngine e;
    Setup(e);
    e.Preferences().SetProcessAfterEachPage(true);
    const auto actions = [](int page, std::unique_ptr<TzkAnnotAction> open,
                            std::unique_ptr<TzkAnnotAction> close) {
        auto a = std::make_unique<TzkPageEventAction>();
        a->PageNo = page;
        a->OpenAction = std::move(open);
        a->CloseAction = std::move(close);
        return a;
    };
    const auto goTo = [](int page) {
        auto a = std::make_unique<TzkAnnotGoToAction>();
        a->Page = page;
        a->Options = TzkGoToOptions::goFitHeight;
        a->Rect = zkRect(100, 0, 0, 0);
        return a;
    };
    // Outside a document the actions are dropped.
    e.AddPageEventAction(actions(1, std::make_unique<TzkAnnotJSAction>(u"no"), nullptr));
    e.BeginDoc();
    EXPECT_EQ(e.PageEventAction(1), nullptr);
    e.AddPageEventAction(actions(1, std::make_unique<TzkAnnotJSAction>(u"first"), nullptr));
    e.AddPageEventAction(actions(1, std::make_unique<TzkAnnotJSAction>(u"Öffnen"),
                                 std::make_unique<TzkAnnotNamedAction>(TzkActionName::anNextPage)));
    // Page 3 is not written when page 2 is: that close action is left out.
    e.AddPageEventAction(actions(2, goTo(1), goTo(3)));
    e.NewPage(); // page 1 is written (6, 7, 8)
    e.AddPageEventAction(actions(1, std::make_unique<TzkAnnotJSAction>(u"late"), nullptr));
    e.NewPage(); // page 2 (9, 10, 11)
    e.AddPageEventAction(actions(3, goTo(5), nullptr));
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));
    const std::string page1 = DictionaryBody(pdf, 6);
    EXPECT_EQ(page1.substr(page1.find("/AA")), "/AA << /O <</S /JavaScript/JS <" +
                                                   GetHexOfStr(ToUnicodeBytes(u"Öffnen")) +
                                                   ">>> /C <</S /Named/N  /NextPage>> >>");
    const std::string page2 = DictionaryBody(pdf, 9);
    EXPECT_EQ(page2.substr(page2.find("/AA")),
              "/AA << /O <</S /GoTo/D [6 0 R /FitV 75.0000  ]>> >>");
    EXPECT_EQ(DictionaryBody(pdf, 12).find("/AA"), std::string::npos) << DictionaryBody(pdf, 12);

    // poppler reads the scripts back.
    const CommandResult js = test::Run({"pdfinfo", "-js", Path()});
    EXPECT_EQ(js.Output, "Page Open:\nÖffnen\n\n");
    EXPECT_EQ(js.Errors, "");
}

// --- the written files as the readers see them ------------------------------------------------

/// A document with every kind and action, as the readers' tests use it.
void WriteEveryKind(TzkPDFEngine& e, const std::string& attachment) {
    e.BeginDoc();
    const auto add = [&](std::unique_ptr<TzkPDFAnnot> a, TColor color) {
        a->BorderColor = color;
        a->Title = u"Autor Ä";
        a->Subject = u"Thema";
        a->Contents = u"Inhalt – Ελληνικά";
        ASSERT_TRUE(e.AddAnnotItem(std::move(a)));
    };
    auto note = Make<TzkPDFTextAnnot>(1, 20, 20, 44, 44);
    note->Action = std::make_unique<TzkAnnotJSAction>(u"app.alert('Grüße – 日本');");
    add(std::move(note), clYellow);
    auto square = Make<TzkPDFSquareAnnot>(1, 100, 100, 300, 200);
    square->InteriorColor = clYellow;
    square->BorderWidth = 2;
    add(std::move(square), clBlue);
    auto circle = Make<TzkPDFCircleAnnot>(1, 400, 100, 600, 300);
    circle->InteriorColor = clLime;
    add(std::move(circle), clBlue);
    auto polygon = Make<TzkPDFPolygonAnnot>(1, 100, 400, 300, 600);
    polygon->Vertices = Points(1, {{100, 400}, {300, 400}, {300, 600}, {100, 600}});
    polygon->InteriorColor = clAqua;
    add(std::move(polygon), clBlue);
    auto line = Make<TzkPDFLineAnnot>(1, 400, 400, 600, 600);
    line->Line = TzkLine{400, 400, 600, 600};
    line->BorderWidth = 6;
    add(std::move(line), clRed);
    auto ink = Make<TzkPDFInkAnnot>(1, 100, 700, 300, 800);
    ink->InkPoints = Points(1, {{100, 750}, {300, 750}});
    ink->Brush = std::make_unique<TzkAnnotBrush>(6, TzkAnnotBrushStyle::absSolid);
    add(std::move(ink), clRed);
    auto mark = Make<TzkPDFTextMarkupAnnot>(1, 400, 700, 600, 760);
    add(std::move(mark), clFuchsia);
    auto poly = Make<TzkPDFPolylineAnnot>(1, 400, 800, 600, 900);
    poly->Vertices = Points(1, {{400, 800}, {500, 900}, {600, 800}});
    add(std::move(poly), clGreen);
    add(Make<TzkPDFStampAnnot>(1, 620, 20, 780, 80), clRed);
    add(Make<TzkPDFCaretAnnot>(1, 620, 100, 640, 120), clBlue);
    auto free = Make<TzkPDFFreeTextAnnot>(1, 620, 140, 780, 180);
    free->Contents = u"Grüße";
    free->TextColor = clBlue;
    ASSERT_TRUE(e.AddAnnotItem(std::move(free)));
    auto file = Make<TzkPDFFileAttachmentAnnot>(1, 620, 200, 640, 220);
    file->AttachedFileName = attachment;
    add(std::move(file), clRed);

    const auto link = [&](std::unique_ptr<TzkAnnotAction> action, double top) {
        auto a = Make<TzkPDFLinkAnnot>(1, 620, top, 780, top + 20);
        a->Action = std::move(action);
        ASSERT_TRUE(e.AddAnnotItem(std::move(a)));
    };
    e.NewPage();
    auto back = std::make_unique<TzkAnnotGoToAction>();
    back->Page = 1;
    back->Options = TzkGoToOptions::goFit;
    link(std::move(back), 240);
    link(std::make_unique<TzkAnnotLinkAction>("https://example.org/a?b=1&c=%20"), 270);
    link(std::make_unique<TzkAnnotNamedAction>(TzkActionName::anPrevPage), 300);
    auto remote = std::make_unique<TzkAnnotRemoteGotoAction>();
    remote->FilePath = "other.pdf";
    remote->Page = 4;
    remote->Options = TzkGoToOptions::goFit;
    link(std::move(remote), 330);
    auto launch = std::make_unique<TzkAnnotLaunchAction>();
    launch->FilePath = "notes.txt";
    launch->NewWindow = true;
    link(std::move(launch), 360);
    auto actions = std::make_unique<TzkPageEventAction>();
    actions->PageNo = 2;
    actions->OpenAction = std::make_unique<TzkAnnotJSAction>(u"console.println('Seite 2 – ✓');");
    e.AddPageEventAction(std::move(actions));
    e.EndDoc();
}

/// The annotations of every page as qpdf --json gives them, objects resolved one level.
struct AnnotsSeen {
    std::vector<std::string> PageObjects; ///< "6 0 R", ...
    std::vector<JsonValue> Annots;        ///< the annotation dictionaries, page by page
    std::vector<std::size_t> Page;        ///< the page of each (from 0)
};

AnnotsSeen ReadAnnots(const std::string& pdf, const std::string& password = {}) {
    std::vector<std::string> argv{"qpdf", "--json"};
    if (!password.empty()) {
        argv.push_back("--password=" + password);
    }
    argv.push_back(pdf);
    const CommandResult r = test::Run(argv);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    const JsonValue json = JsonValue::Parse(r.Output);
    const JsonValue& objects = json["qpdf"].At(1);
    AnnotsSeen seen;
    for (const JsonValue& page : json["pages"].Items()) {
        const std::string ref = page["object"].Text();
        seen.PageObjects.push_back(ref);
        for (const JsonValue& annot : objects["obj:" + ref]["value"]["/Annots"].Items()) {
            seen.Annots.push_back(objects["obj:" + annot.Text()]["value"]);
            seen.Page.push_back(seen.PageObjects.size() - 1);
        }
    }
    return seen;
}

TEST_F(PdfAnnots, ReadersSeeEveryKindAndAction) {
    const std::string file = BinaryFile("attached.bin", 4);
    TzkPDFEngine e;
    Setup(e);
    WriteEveryKind(e, file);
    ASSERT_TRUE(QpdfCheck(Path()));

    const AnnotsSeen seen = ReadAnnots(Path());
    std::vector<std::string> subtypes;
    for (const JsonValue& a : seen.Annots) {
        subtypes.push_back(a["/Subtype"].Text());
        EXPECT_EQ(a["/Type"].Text(), "/Annot");
        EXPECT_EQ(a["/Rect"].Items().size(), 4u);
    }
    const std::vector<std::string> expected = {
        "/Text",      "/Square",   "/Circle", "/Polygon", "/Line",     "/Ink",
        "/Highlight", "/PolyLine", "/Stamp",  "/Caret",   "/FreeText", "/FileAttachment",
        "/Link",      "/Link",     "/Link",   "/Link",    "/Link"};
    ASSERT_EQ(subtypes, expected);
    const auto& a = seen.Annots;
    EXPECT_EQ(a[0]["/T"].Text(), "u:Autor Ä");
    EXPECT_EQ(a[0]["/Contents"].Text(), "u:Inhalt – Ελληνικά");
    EXPECT_EQ(a[0]["/A"]["/JS"].Text(), "u:app.alert('Grüße – 日本');");
    EXPECT_EQ(a[10]["/Contents"].Text(), "u:Grüße");
    EXPECT_EQ(a[11]["/FS"]["/Type"].Text(), "/Filespec");
    // The link lands on the first page's object.
    EXPECT_EQ(a[12]["/A"]["/D"].At(0).Text(), seen.PageObjects[0]);
    EXPECT_EQ(a[12]["/A"]["/D"].At(1).Text(), "/Fit");
    EXPECT_EQ(a[13]["/A"]["/URI"].Text(), "u:https://example.org/a?b=1&c=%20");
    EXPECT_EQ(a[14]["/A"]["/N"].Text(), "/PrevPage");
    EXPECT_EQ(a[15]["/A"]["/F"].Text(), "u:other.pdf");
    EXPECT_EQ(a[15]["/A"]["/D"].At(0).Number(), 3);
    EXPECT_EQ(a[16]["/A"]["/F"].Text(), "u:notes.txt");
    EXPECT_TRUE(a[16]["/A"]["/NewWindow"].Bool());

    // mupdf reads every object and draws every page without a complaint (this build of
    // mupdf always says it has no colour management).
    const CommandResult show = test::Run({"mutool", "show", Path(), "grep"});
    EXPECT_EQ(show.ExitCode, 0);
    EXPECT_EQ(show.Errors, "");
    const CommandResult draw =
        test::Run({"mutool", "draw", "-q", "-F", "ppm", "-o", Dir.File("m%d.ppm"), Path()});
    EXPECT_EQ(draw.ExitCode, 0);
    EXPECT_EQ(draw.Errors, "warning: ICC support is not available\n");
    const CommandResult pop = test::Run({"pdftoppm", "-r", "20", Path(), Dir.File("p")});
    EXPECT_EQ(pop.ExitCode, 0);
    EXPECT_EQ(pop.Errors, "");

    // poppler reads the page's script back.
    const CommandResult info = test::Run({"pdfinfo", "-js", Path()});
    EXPECT_EQ(info.Errors, "");
    EXPECT_EQ(info.Output, "Page Open:\nconsole.println('Seite 2 – ✓');\n\n");
}

/// Channels of two 0xRRGGBB colours differ by at most `tolerance`.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 40) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
            return false;
        }
    }
    return true;
}

TEST_F(PdfAnnots, MupdfAndPopplerDrawTheKindsWithoutAppearances) {
    const std::string file = BinaryFile("attached.bin", 1);
    TzkPDFEngine e;
    Setup(e);
    WriteEveryKind(e, file);
    ASSERT_TRUE(QpdfCheck(Path()));

    // At 72 dpi a pixel is a point: native (x, y) is pixel (0.75 x, 0.75 y).
    const RgbImage mupdf = RenderPage(Path(), 1, 600, 750, Dir.Path().string());
    std::string warnings;
    const RgbImage poppler = RenderPagePoppler(Path(), 1, 72, Dir.Path().string(), &warnings);
    EXPECT_EQ(warnings, "");
    struct Probe {
        const char* What;
        int X, Y;
        std::uint32_t Color;
    };
    const Probe probes[] = {
        {"square's inside", 150, 112, 0xFFFF00},  {"circle's inside", 375, 150, 0x00FF00},
        {"polygon's inside", 150, 375, 0x00FFFF}, {"line", 375, 375, 0xFF0000},
        {"ink stroke", 150, 562, 0xFF0000},       {"highlight", 375, 547, 0xFF00FF},
        {"nothing", 375, 640, 0xFFFFFF},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(Near(mupdf.At(p.X, p.Y), p.Color))
            << "mupdf, " << p.What << ": " << std::hex << mupdf.At(p.X, p.Y);
        EXPECT_TRUE(Near(poppler.At(p.X, p.Y), p.Color))
            << "poppler, " << p.What << ": " << std::hex << poppler.At(p.X, p.Y);
    }
}

// A free-text annotation shows its text through an appearance stream in a font that has
// it: a simple font within Windows-1252, otherwise the composite font of the face that
// shows it, embedded with ToUnicode. Its /DA names that font in the form's /DR; poppler and
// mupdf draw and extract the text (poppler without a warning).
TEST_F(PdfAnnots, FreeTextShowsItsTextInAFontThatHasIt) {
    struct Case {
        const char* Name;
        std::u16string Contents;
        TzkAlign Align;
        const char* FontPrefix; ///< of the /DA font
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"Cyrillic and Han", u"Привет, 世界", TzkAlign::taLeft, "/DF", {"Привет, 世界"}},
        {"Greek over two lines, centred",
         u"Ἀθῆναι\r\nΘεσσαλονίκη",
         TzkAlign::taCenter,
         "/DF",
         {"Ἀθῆναι", "Θεσσαλονίκη"}},
        {"Hebrew, right-aligned", u"שלום", TzkAlign::taRight, "/DF", {"שלום"}},
        {"Latin", u"Grüße\nzwei", TzkAlign::taLeft, "/F", {"Grüße", "zwei"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TzkPDFEngine e;
        Setup(e);
        e.BeginDoc();
        auto a = Make<TzkPDFFreeTextAnnot>(1, 100, 100, 500, 200);
        a->Contents = c.Contents;
        a->SetTitle("Автор");
        a->SetSubject("Θέμα");
        a->TextFont.Size = 20;
        a->TextAlign = c.Align;
        a->TextColor = clBlue;
        ASSERT_TRUE(e.AddAnnotItem(std::move(a)));
        WriteDoc(e);
        ASSERT_TRUE(QpdfCheck(Path()));
        const AnnotsSeen seen = ReadAnnots(Path());
        ASSERT_EQ(seen.Annots.size(), 1u);
        const JsonValue& annot = seen.Annots[0];
        EXPECT_EQ(annot["/Contents"].Text(), "u:" + Utf16ToUtf8(c.Contents));
        EXPECT_EQ(annot["/T"].Text(), "u:Автор");
        EXPECT_EQ(annot["/Subj"].Text(), "u:Θέμα");
        EXPECT_FALSE(annot["/AP"]["/N"].IsNull());
        // The /DA font, blue at 20 points, is one of the form's /DR.
        const std::string da = annot["/DA"].Text();
        const std::size_t font = da.find(std::string(" rg ") + c.FontPrefix);
        ASSERT_NE(font, std::string::npos) << da;
        const std::string name = da.substr(font + 4, da.find(' ', font + 4) - font - 4);
        EXPECT_EQ(da, "u:0.0000 0.0000 1.0000 rg " + name + " 20 Tf");
        const std::string pdf = ReadFileText(Path());
        const std::size_t dr = pdf.find("/DR << /Font <<");
        ASSERT_NE(dr, std::string::npos);
        EXPECT_NE(pdf.find(" " + name + " ", dr), std::string::npos) << name;

        for (const bool mupdf : {false, true}) {
            SCOPED_TRACE(mupdf ? "mupdf" : "poppler");
            const CommandResult text =
                mupdf ? test::Run({"mutool", "draw", "-q", "-F", "txt", "-o", "-", Path(), "1"})
                      : test::Run({"pdftotext", "-q", Path(), "-"});
            EXPECT_EQ(text.ExitCode, 0) << text.Errors;
            for (const std::string& line : c.Lines) {
                EXPECT_NE(text.Output.find(line), std::string::npos) << line << "\n" << text.Output;
            }
        }
        std::string warnings;
        const RgbImage poppler = RenderPagePoppler(Path(), 1, 72, Dir.Path().string(), &warnings);
        EXPECT_EQ(warnings, "");
        const RgbImage mupdf = RenderPage(Path(), 1, 600, 750, Dir.Path().string());
        // Blue text in the box (points 75..375 x 75..150), on the side it is aligned to.
        const auto blue = [](const RgbImage& page, int x0, int x1) {
            int n = 0;
            for (int y = 75; y < 150; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = page.At(x, y);
                    n += (p & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x60 ? 1 : 0;
                }
            }
            return n;
        };
        for (const RgbImage* page : {&poppler, &mupdf}) {
            const int left = blue(*page, 75, 125), right = blue(*page, 325, 375);
            EXPECT_GT(blue(*page, 75, 375), 50);
            EXPECT_EQ(left > 0, c.Align == TzkAlign::taLeft);
            EXPECT_EQ(right > 0, c.Align == TzkAlign::taRight);
        }
        const CommandResult fonts = test::Run({"pdffonts", Path()});
        EXPECT_EQ(fonts.Errors, "");
        if (std::string(c.FontPrefix) == "/DF") {
            EXPECT_NE(fonts.Output.find("CID TrueType      Identity-H       yes yes yes"),
                      std::string::npos)
                << fonts.Output;
        }
    }
}

TEST_F(PdfAnnots, EncryptedDocumentDecryptsToTheSameAnnotationsActionsAndFiles) {
    const std::string file = BinaryFile("attached.bin", 16);
    TzkPDFEngine plain;
    Setup(plain);
    WriteEveryKind(plain, file);
    // qpdf numbers the objects anew when it writes: the unencrypted file is written by it
    // too, so that both have the same numbers.
    const std::string plainPath = Dir.File("plain.pdf");
    const CommandResult copy = test::Run({"qpdf", Path(), plainPath});
    ASSERT_EQ(copy.ExitCode, 0) << copy.Errors;

    for (TzkPDFEncryptionLevel level :
         {TzkPDFEncryptionLevel::el40bit, TzkPDFEncryptionLevel::el128bit}) {
        SCOPED_TRACE(level == TzkPDFEncryptionLevel::el40bit ? "40 bit" : "128 bit");
        TzkPDFEngine e;
        Setup(e);
        e.Encryption().SetEnabled(true);
        e.Encryption().SetLevel(level);
        e.Encryption().SetUserPassword("user");
        e.Encryption().SetOwnerPassword("owner");
        WriteEveryKind(e, file);
        ASSERT_TRUE(QpdfCheck(Path(), "user"));
        // The strings are encrypted: none of the texts stands in the file in clear.
        const std::string bytes = ReadFileText(Path());
        EXPECT_EQ(bytes.find(GetHexOfStr(ToUnicodeBytes(u"Thema"))), std::string::npos);
        EXPECT_EQ(bytes.find(GetHexOfStr(FormatPDFDate(Now()))), std::string::npos);

        const CommandResult dec =
            test::Run({"qpdf", "--decrypt", "--password=user", Path(), Dir.File("decrypted.pdf")});
        ASSERT_EQ(dec.ExitCode, 0) << dec.Errors;
        const AnnotsSeen a = ReadAnnots(Dir.File("decrypted.pdf"));
        const AnnotsSeen b = ReadAnnots(plainPath);
        ASSERT_EQ(a.Annots.size(), b.Annots.size());
        EXPECT_EQ(a.PageObjects, b.PageObjects);
        for (std::size_t i = 0; i < a.Annots.size(); ++i) {
            EXPECT_EQ(a.Annots[i].Dump(), b.Annots[i].Dump()) << i;
        }
        // Page actions and attachments too.
        const CommandResult js = test::Run({"pdfinfo", "-js", "-upw", "user", Path()});
        EXPECT_EQ(js.Output, "Page Open:\nconsole.println('Seite 2 – ✓');\n\n");
        EXPECT_EQ(Detached("attached.bin", "user"), ReadFileBytes(file));
    }
}

// A line that shows the page count on a page written before the document ends is drawn
// through a form written at the end; its links are annotations of its own page all the
// same, where the line stands (pages of other heights before the last one), as when the
// pages are kept to the end.
TEST_F(PdfAnnots, LinksOfLinesShowingThePageCountBelongToTheirPages) {
    AnnotsSeen seen[2];
    for (const bool eachPage : {false, true}) {
        SCOPED_TRACE(eachPage ? "pages one by one" : "pages kept");
        TzkPDFEngine e;
        Setup(e, 300);
        e.Preferences().SetProcessAfterEachPage(eachPage);
        e.BeginDoc();
        for (const int height : {1000, 600, 1200}) {
            if (height != 1000) {
                e.NewPage();
            }
            e.Page().SetHeight(height);
            e.TextOut(120, 180, u"Page <%Pg#%> of <%PgCnt%>: www.example.com/<%Pg#%> or me@ex.org");
            e.TextOut(120, 300, u"See www.plain.example");
        }
        e.EndDoc();
        ASSERT_TRUE(QpdfCheck(Path()));
        seen[eachPage ? 1 : 0] = ReadAnnots(Path());
    }
    const AnnotsSeen& kept = seen[0];
    const AnnotsSeen& streamed = seen[1];
    ASSERT_EQ(kept.Annots.size(), 9u);
    ASSERT_EQ(streamed.Annots.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const std::size_t page = i / 3;
        EXPECT_EQ(kept.Page[i], page);
        EXPECT_EQ(streamed.Page[i], page);
        EXPECT_EQ(streamed.Annots[i]["/Subtype"].Text(), "/Link");
        const char* uris[] = {"www.example.com/", "mailto:me@ex.org", "www.plain.example"};
        const std::string uri =
            uris[i % 3] + std::string(i % 3 == 0 ? std::to_string(page + 1) : "");
        EXPECT_EQ(streamed.Annots[i]["/A"]["/URI"].Text(), "u:" + uri);
        const auto& a = kept.Annots[i]["/Rect"].Items();
        const auto& b = streamed.Annots[i]["/Rect"].Items();
        ASSERT_EQ(a.size(), 4u);
        ASSERT_EQ(b.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(a[k].Number(), b[k].Number(), 0.001) << k;
        }
    }
}

// Links found in text: every scheme's /URI as the text writes it, a mail address as a mailto:
// URI, and each rectangle as wide as its link, the sentence's closing punctuation left out.
TEST_F(PdfAnnots, LinksInTextCarryTheirUris) {
    TzkPDFEngine e;
    Setup(e);
    e.Font().Name = u"Arial";
    e.Font().Size = 12;
    e.BeginDoc();
    e.TextOut(100, 100, u"see https://example.org/a today");
    e.TextOut(100, 130, u"Read https://example.org/b?q=1#top.");
    e.TextOut(100, 160, u"(write to me+tag@example.org or mailto:info@example.org)");
    e.TextOut(100, 190, u"https://user@example.org/c");
    e.EndDoc();
    ASSERT_TRUE(QpdfCheck(Path()));

    const struct {
        std::u16string Link;
        std::string Uri;
    } expected[] = {{u"https://example.org/a", "https://example.org/a"},
                    {u"https://example.org/b?q=1#top", "https://example.org/b?q=1#top"},
                    {u"me+tag@example.org", "mailto:me+tag@example.org"},
                    {u"mailto:info@example.org", "mailto:info@example.org"},
                    {u"https://user@example.org/c", "https://user@example.org/c"}};
    const AnnotsSeen seen = ReadAnnots(Path());
    ASSERT_EQ(seen.Annots.size(), std::size(expected));
    const HFONT font = CreatePointFont(u"Arial", 12);
    for (std::size_t i = 0; i < seen.Annots.size(); ++i) {
        SCOPED_TRACE(expected[i].Uri);
        const JsonValue& a = seen.Annots[i];
        EXPECT_EQ(a["/Subtype"].Text(), "/Link");
        EXPECT_EQ(a["/A"]["/S"].Text(), "/URI");
        EXPECT_EQ(a["/A"]["/URI"].Text(), "u:" + expected[i].Uri);
        const auto& rect = a["/Rect"].Items();
        ASSERT_EQ(rect.size(), 4u);
        EXPECT_NEAR(rect[2].Number() - rect[0].Number(),
                    GetTextExtentPoint32W(font, expected[i].Link).cx * 0.75, 0.5);
    }
}

} // namespace
} // namespace pressglint::test
