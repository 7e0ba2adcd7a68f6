// The PDF writer core at byte level: header, the one-page file layout, numbering across
// pages, page content, the image buffer, the information dictionary, dates, documents in a
// row, user streams and the error paths.

#include "PdfEngineFixture.h"
#include "pdf/zkPDFUtils.h"
#include "support/PdfProbe.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace pressglint::test {
namespace {

using TzkPDFEngineTest = PdfEngineTest;

TEST_F(TzkPDFEngineTest, HeaderIsSeventeenBytes) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    const std::string pdf = WriteDoc(e);
    const unsigned char expected[17] = {0x25, 0x50, 0x44, 0x46, 0x2D, 0x31, 0x2E, 0x34, 0x0D,
                                        0x0A, 0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0D, 0x0A};
    ASSERT_GT(pdf.size(), 17u);
    EXPECT_EQ(pdf.substr(0, 17), std::string(reinterpret_cast<const char*>(expected), 17));
    EXPECT_EQ(pdf.substr(17, 7), "6 0 obj");
    EXPECT_TRUE(QpdfCheck(Path()));
}

TEST_F(TzkPDFEngineTest, OnePageFileLayoutByteForByte) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 1000, 800);
    const std::string pdf = WriteDoc(e);
    ASSERT_TRUE(QpdfCheck(Path()));

    const std::string content = "q 1.0000 0 0 1.0000 0 0 cm\r\n"
                                "\r\nq\r\n1.0000 1.0000 1.0000 rg n 0.0000 0.0000 750.0000 "
                                "600.0000 re f \r\n\r\nQ"
                                "\r\n\r\n";
    const std::string data = StreamData(pdf, 7);
    ASSERT_EQ(Inflate(data), content);

    // The date of the pinned clock, in UTC (the test environment's zone).
    const std::string date = GetHexOfStr("D:20240115143000+00'00'");
    std::vector<std::string> objects = {
        "6 0 obj\r\n<<\r\n/Type/Page/Parent 2 0 R/MediaBox [0 0 750.0000 600.0000]/Resources 5 "
        "0 R/Contents 7 0 R/Dur 1/Trans <</Type/Trans/D 1/S/R >>\r\n>>\r\nendobj\r\n",
        "7 0 obj\r\n<<\r\n/Length 8 0 R/Filter /FlateDecode\r\n>>\r\nstream\r\n" + data +
            "\r\nendstream\r\nendobj\r\n",
        "8 0 obj\r\n" + std::to_string(data.size()) + "\r\nendobj\r\n",
        "1 0 obj\r\n<<\r\n/Type/Catalog/Pages 2 0 "
        "R/PageMode/UseNone/PageLayout/OneColumn/ViewerPreferences << >>\r\n>>\r\nendobj\r\n",
        "2 0 obj\r\n<<\r\n/Type/Pages/Count 1/Kids [6 0 R]\r\n>>\r\nendobj\r\n",
        "5 0 obj\r\n<<\r\n/ProcSet 4 0 R\r\n>>\r\nendobj\r\n",
        "4 0 obj\r\n[/PDF /Text /ImageC]\r\nendobj\r\n",
        "3 0 obj\r\n<<\r\n/CreationDate <" + date + ">/ModDate <" + date + ">/Producer <" +
            GetHexOfStr(ToUnicodeBytes(u"Vantrell Pressglint V3.0.4.366")) +
            ">\r\n>>\r\nendobj\r\n",
    };
    std::string expected = "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n";
    std::vector<std::size_t> offsets(9, 0);
    const int order[] = {6, 7, 8, 1, 2, 5, 4, 3};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets[static_cast<std::size_t>(order[i])] = expected.size();
        expected += objects[i];
    }
    const std::size_t startXRef = expected.size();
    expected += "xref\r\n0 9\r\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 8; ++n) {
        expected += TzkPDFObjectWriter::MakeXRef(
                        static_cast<std::int64_t>(offsets[static_cast<std::size_t>(n)]), 0, 'n') +
                    "\r\n";
    }
    expected += "trailer\r\n<<\r\n/Root 1 0 R/Info 3 0 R/Size 9\r\n>>\r\nstartxref\r\n" +
                std::to_string(startXRef) + "\r\n%%EOF";
    EXPECT_EQ(pdf, expected);
}

TEST_F(TzkPDFEngineTest, PagesTakeTheirNumbersInTurn) {
    TProbeEngine e;
    Configure(e, Dir.File("doc"));
    std::vector<int> extra;
    // An encoder that draws a number for an object it writes into the image buffer.
    e.OnPage = [&](TProbeEngine& p) { extra.push_back(p.GetNewObjNo()); };
    e.BeginDoc();
    e.NewPage();
    e.NewPage();
    e.EndDoc();
    EXPECT_EQ(extra, (std::vector<int>{9, 13, 17}));
    const std::string pdf = ReadFileText(Path());
    EXPECT_NE(pdf.find("/Type/Pages/Count 3/Kids [6 0 R 10 0 R 14 0 R]"), std::string::npos);
    EXPECT_NE(ObjectText(pdf, 10).find("/Contents 11 0 R"), std::string::npos);
    EXPECT_NE(ObjectText(pdf, 11).find("/Length 12 0 R"), std::string::npos);
    // The numbers handed out but never written are null objects, not missing entries.
    for (int n : extra) {
        EXPECT_EQ(ObjectText(pdf, n), std::to_string(n) + " 0 obj\r\nnull\r\nendobj\r\n");
    }
    EXPECT_NE(pdf.find("xref\r\n0 18\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("/Size 18\r\n"), std::string::npos);
    EXPECT_TRUE(QpdfCheck(Path()));
}

TEST_F(TzkPDFEngineTest, ProcessingModesWriteTheSameFile) {
    std::string files[2];
    for (bool eachPage : {false, true}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.Preferences().SetProcessAfterEachPage(eachPage);
        e.BeginDoc();
        e.Page().SetWidth(500);
        e.NewPage();
        e.Page().SetHeight(300);
        e.NewPage();
        e.EndDoc();
        files[eachPage ? 1 : 0] = ReadFileText(Path());
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_NE(files[0].find("/MediaBox [0 0 375.0000 600.0000]"), std::string::npos);
    EXPECT_NE(files[0].find("/MediaBox [0 0 375.0000 225.0000]"), std::string::npos);
}

TEST_F(TzkPDFEngineTest, ContentStreamScalingBackgroundAndClosing) {
    struct Case {
        const char* Name;
        int InputRes;
        TColor Background;
        bool ClipOpen;
        bool Compressed;
        std::string Content;
    };
    const Case cases[] = {
        {"default", 96, clWhite, false, true,
         "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n1.0000 1.0000 1.0000 rg n 0.0000 0.0000 "
         "750.0000 600.0000 re f \r\n\r\nQ\r\n0 0 1 rg\r\n\r\n"},
        {"no background", 96, clNone, false, false,
         "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n\r\nQ\r\n0 0 1 rg\r\n\r\n"},
        {"clip still open", 96, clRed, true, true,
         "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n1.0000 0.0000 0.0000 rg n 0.0000 0.0000 "
         "750.0000 600.0000 re f \r\n\r\nQ\r\n0 0 1 rg\r\nQ\r\n"},
        // At twice the screen resolution user space is halved, so the background rectangle
        // is written twice as large to still cover the page.
        {"input resolution 192", 192, clWhite, false, true,
         "q 0.5000 0 0 0.5000 0 0 cm\r\n\r\nq\r\n1.0000 1.0000 1.0000 rg n 0.0000 0.0000 "
         "1500.0000 1200.0000 re f \r\n\r\nQ\r\n0 0 1 rg\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProbeEngine e;
        Configure(e, Dir.File("doc"));
        e.SetInputXRes(c.InputRes);
        e.SetInputYRes(c.InputRes);
        e.SetBackgroundColor(c.Background);
        e.Compression().SetEnabled(c.Compressed);
        e.OnPage = [&](TProbeEngine& p) {
            p.WriteContent("\r\n0 0 1 rg");
            p.FIsClipState = c.ClipOpen;
        };
        const std::string pdf = WriteDoc(e);
        const std::string data = StreamData(pdf, 7);
        EXPECT_EQ(c.Compressed ? Inflate(data) : data, c.Content);
        const std::string dict = c.Compressed ? "<<\r\n/Length 8 0 R/Filter /FlateDecode\r\n>>"
                                              : "<<\r\n/Length 8 0 R\r\n>>";
        EXPECT_EQ(ObjectText(pdf, 7).substr(9, dict.size()), dict);
        EXPECT_EQ(ObjectText(pdf, 8),
                  "8 0 obj\r\n" + std::to_string(data.size()) + "\r\nendobj\r\n");
        EXPECT_TRUE(QpdfCheck(Path()));
    }
}

TEST_F(TzkPDFEngineTest, NativePositions) {
    struct Case {
        int InputRes;
        double X, Y;
        int PageNo;
        double ExpectedX, ExpectedY;
    };
    // A page of 1000 x 800 pixels is 750 x 600 points.
    const Case cases[] = {
        {96, 100, 100, 1, 75, 525}, {96, 0, 0, 1, 0, 600},
        {96, 100, 100, 2, 75, 75}, // beyond the page list: not flipped
        {96, 100, 100, 0, 75, 75},  {192, 100, 100, 1, 150, 1050},
    };
    for (const auto& c : cases) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.SetInputXRes(c.InputRes);
        e.SetInputYRes(c.InputRes);
        double x = -1, y = -1;
        e.OnAfterBeginPage = [&](TzkCustomDocumentEngine& sender) {
            auto& pdf = dynamic_cast<TzkPDFEngine&>(sender);
            x = pdf.GetNativeXPos(c.X);
            y = pdf.GetNativeYPos(c.Y, c.PageNo);
        };
        WriteDoc(e);
        EXPECT_DOUBLE_EQ(x, c.ExpectedX);
        EXPECT_DOUBLE_EQ(y, c.ExpectedY);
    }
    // A page of height 0 is not flipped either.
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"), 1000, 0);
    double y = -1;
    e.OnAfterBeginPage = [&](TzkCustomDocumentEngine& sender) {
        y = dynamic_cast<TzkPDFEngine&>(sender).GetNativeYPos(100, 1);
    };
    WriteDoc(e);
    EXPECT_DOUBLE_EQ(y, 75);
}

TEST_F(TzkPDFEngineTest, ImageBufferFollowsThePageAndIsListedInTheResources) {
    TProbeEngine e;
    Configure(e, Dir.File("doc"));
    e.Compression().SetEnabled(false);
    int imageObj = 0;
    e.OnPage = [&](TProbeEngine& p) {
        // What the image encoder does: a complete XObject into the buffer, its record in the
        // image settings, its placement in the content.
        imageObj = p.GetNewObjNo();
        p.BeginImageBufferObject(imageObj);
        const std::string pixels("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
        p.FImageStream.WriteString(TzkPDFObjectWriter::MakeObjHead(imageObj) +
                                   "\r\n<< /Type/XObject/Subtype/Image/Name/Img00/Width 2/Height "
                                   "2/BitsPerComponent 8/ColorSpace/DeviceRGB/Length 12>>\r\n"
                                   "stream\r\n" +
                                   pixels + "\r\nendstream\r\nendobj\r\n");
        auto variants = std::make_unique<TzkPDFImageVariants>();
        variants->push_back(std::make_unique<TzkPDFImageSettings>());
        variants->back()->SetObjNo(imageObj);
        p.FImageSettings.push_back(std::move(variants));
        p.WriteContent("\r\nq\r\n100.0000 0 0 100.0000 0.0000 0.0000 cm\r\n/Img00 Do\r\nQ");
    };
    const std::string pdf = WriteDoc(e);
    ASSERT_EQ(imageObj, 9);
    ASSERT_TRUE(QpdfCheck(Path()));
    // Directly after the page's length object.
    EXPECT_NE(pdf.find("\r\nendobj\r\n9 0 obj\r\n<< /Type/XObject"), std::string::npos);
    EXPECT_LT(pdf.find("8 0 obj"), pdf.find("9 0 obj"));
    EXPECT_EQ(ObjectText(pdf, 5), "5 0 obj\r\n<<\r\n/ProcSet 4 0 R/XObject <</Img00 9 0 R "
                                  ">>\r\n>>\r\nendobj\r\n");
    const auto images = ListImages(Path());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Page, 1);
    EXPECT_EQ(images[0].Object, 9);
    EXPECT_EQ(images[0].Width, 2);
    EXPECT_EQ(images[0].Height, 2);
}

TEST_F(TzkPDFEngineTest, InformationDictionary) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.DocInfo().SetTitle(u"Jahresbericht \u00FCber 2024 \u2014 \U0001F600");
    e.DocInfo().SetAuthor(u" A. Autor ");
    e.DocInfo().SetSubject(u"  \t ");
    e.DocInfo().SetKeywords(u"");
    e.DocInfo().SetCreator(u"Tests");
    const std::string pdf = WriteDoc(e);
    const std::string info = ObjectText(pdf, 3);
    const std::string date = GetHexOfStr("D:20240115143000+00'00'");
    EXPECT_EQ(info, "3 0 obj\r\n<<\r\n/CreationDate <" + date + ">/ModDate <" + date +
                        ">/Producer <" + GetHexOfStr(ToUnicodeBytes(CPDFProducer)) + ">/Author <" +
                        GetHexOfStr(ToUnicodeBytes(u" A. Autor ")) + ">/Creator <" +
                        GetHexOfStr(ToUnicodeBytes(u"Tests")) + ">/Title <" +
                        GetHexOfStr(ToUnicodeBytes(e.DocInfo().Title())) + ">\r\n>>\r\nendobj\r\n");
    ASSERT_TRUE(QpdfCheck(Path()));
    const CommandResult r = test::Run({"pdfinfo", Path()});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_NE(r.Output.find("Title:           Jahresbericht \xC3\xBC"
                            "ber 2024 \xE2\x80\x94 "
                            "\xF0\x9F\x98\x80"),
              std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("Producer:        Vantrell Pressglint V3.0.4.366"), std::string::npos);
    EXPECT_NE(r.Output.find("Author:           A. Autor"), std::string::npos);
    EXPECT_EQ(r.Output.find("Subject:"), std::string::npos);
    EXPECT_EQ(r.Output.find("Keywords:"), std::string::npos);
}

TEST_F(TzkPDFEngineTest, DatesCarryTheLocalOffset) {
    struct Case {
        const char* TZ;
        std::time_t When;
        const char* Expected;
    };
    // Zones as POSIX rules, so no time-zone database is needed.
    const Case cases[] = {
        {"UTC0", CPinnedTime, "D:20240115143000+00'00'"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", CPinnedTime, "D:20240115153000+01'00'"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1721053800, "D:20240715163000+02'00'"},
        {"EST5EDT,M3.2.0,M11.1.0", CPinnedTime, "D:20240115093000-05'00'"},
        {"IST-5:30", CPinnedTime, "D:20240115200000+05'30'"},
        {"NPT-5:45", CPinnedTime, "D:20240115201500+05'45'"},
        {"NST3:30", CPinnedTime, "D:20240115110000-03'30'"},
    };
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    for (const auto& c : cases) {
        setenv("TZ", c.TZ, 1);
        tzset();
        EXPECT_EQ(FormatPDFDate(LocalDateTimeOf(c.When)), c.Expected) << c.TZ;
        // The engine takes its date from the injectable clock, in the local zone.
        const std::time_t when = c.When;
        SetClock([when] { return when; });
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.BeginDoc();
        EXPECT_EQ(e.CreationTime(), c.Expected) << c.TZ;
        e.EndDoc();
        const std::string pdf = ReadFileText(Path());
        EXPECT_NE(pdf.find("/CreationDate <" + GetHexOfStr(c.Expected) + ">/ModDate <" +
                           GetHexOfStr(c.Expected) + ">"),
                  std::string::npos);
    }
    if (previous) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST_F(TzkPDFEngineTest, OneEngineWritesTwoDocuments) {
    TzkPDFEngine e;
    Configure(e, Dir.File("first"));
    e.BeginDoc();
    e.NewPage();
    e.EndDoc();
    e.SetFileName(Dir.File("second"));
    e.Page().SetWidth(300);
    e.BeginDoc();
    e.EndDoc();
    const std::string first = ReadFileText(Dir.File("first.pdf"));
    const std::string second = ReadFileText(Dir.File("second.pdf"));
    EXPECT_TRUE(QpdfCheck(Dir.File("first.pdf")));
    EXPECT_TRUE(QpdfCheck(Dir.File("second.pdf")));
    EXPECT_NE(first.find("/Count 2/Kids [6 0 R 9 0 R]"), std::string::npos);
    // Numbered again from 6, with a table of its own.
    EXPECT_NE(second.find("/Count 1/Kids [6 0 R]"), std::string::npos);
    EXPECT_NE(second.find("xref\r\n0 9\r\n"), std::string::npos);
    EXPECT_NE(second.find("/MediaBox [0 0 225.0000 600.0000]"), std::string::npos);
}

// Nothing of a document reaches the next one: after a document that used every part of the
// writer's state, finished or abandoned, the engine writes the next document byte for byte
// as a new engine does.
TEST_F(TzkPDFEngineTest, ADocumentLeavesNothingToTheNext) {
    TBitmap picture(24, 16, TPixelFormat::pf24bit);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            picture.SetPixel(x, y, x < 12 ? clRed : clBlue);
        }
    }
    TPicture background;
    background.SetGraphic(&picture);
    const auto configure = [&](TzkPDFEngine& e, const std::string& name) {
        Configure(e, Dir.File(name));
        e.Preferences().SetProcessAfterEachPage(true); // a page-count text becomes a form
        e.SetBackgroundImage(background);
        e.Font().Name = u"Arial";
        e.Font().Size = 12;
    };
    const auto checkBox = [] {
        auto box = std::make_unique<TzkPDFFormCheckBox>();
        box->Rect = zkRect(400, 200, 420, 220);
        return box;
    };
    const auto textField = [] {
        auto field = std::make_unique<TzkPDFFormTextField>();
        field->Rect = zkRect(400, 300, 600, 330);
        field->Font.Name = u"Arial";
        return field;
    };
    // Fonts, a link, an image, a hatch pattern, an outline, form fields and a second page:
    // each would show what the engine kept.
    const auto writeSecond = [&](TzkPDFEngine& e) {
        e.Brush().Style = TBrushStyle::bsClear;
        e.BeginDoc();
        e.AddTOCItem(u"Second", -1, 1, 20);
        e.TextOut(20, 20, u"Second www.example.org");
        e.DrawImage(100, 100, picture);
        e.Brush().Style = TBrushStyle::bsDiagCross;
        e.Rectangle(200, 200, 300, 300, true);
        EXPECT_TRUE(e.AddFormItem(checkBox()));
        EXPECT_TRUE(e.AddFormItem(textField()));
        e.NewPage();
        e.EndDoc();
        EXPECT_TRUE(QpdfCheck(Dir.File("second.pdf")));
        return ReadFileText(Dir.File("second.pdf"));
    };
    TzkPDFEngine fresh;
    configure(fresh, "second");
    const std::string expected = writeSecond(fresh);

    for (const bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "after a finished document" : "after an abandoned document");
        TzkPDFEngine e;
        configure(e, "first");
        e.Encryption().SetEnabled(true);
        e.Encryption().SetUserPassword("u");
        e.BeginDoc();
        e.DocEventJSAction().SetBeforePrint(u"app.alert('print');");
        e.AddCustomDocInfo(std::make_unique<TzkPDFCustomDocInfo>(TzkCustomDocInfoSchema::schBasic,
                                                                 u"Nickname", u"first"));
        e.AddTOCItem(u"Chapter", -1, 1, 100);
        e.AddThumbnailImage(picture, 1);
        e.TextOut(20, 20, u"First www.example.com \u05E9\u05DC\u05D5\u05DD");
        e.TextOut(20, 60, u"Page <%Pg#%> of <%PgCnt%>, me@example.org");
        e.DrawImage(100, 100, picture);
        e.Brush().Style = TBrushStyle::bsHorizontal;
        e.Rectangle(200, 200, 300, 300, true);
        auto note = std::make_unique<TzkPDFTextAnnot>();
        note->Rect = zkRect(400, 100, 450, 150);
        ASSERT_TRUE(e.AddAnnotItem(std::move(note)));
        ASSERT_TRUE(e.AddFormItem(checkBox()));
        ASSERT_TRUE(e.AddFormItem(textField()));
        auto actions = std::make_unique<TzkPageEventAction>();
        actions->PageNo = 2;
        actions->OpenAction = std::make_unique<TzkAnnotJSAction>(u"app.alert('two');");
        e.AddPageEventAction(std::move(actions));
        e.NewPage();
        e.TextOut(20, 20, u"Page two");
        if (finished) {
            e.EndDoc();
            EXPECT_TRUE(QpdfCheck(Dir.File("first.pdf"), "u"));
        } else {
            e.CancelCreate();
        }
        e.Encryption().SetEnabled(false);
        e.SetFileName(Dir.File("second"));
        EXPECT_EQ(writeSecond(e), expected);
    }
}

TEST_F(TzkPDFEngineTest, UserStreamStaysOpenAndNoFileIsCreated) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.Preferences().SetOutputToUserStream(true);
    e.Preferences().SetOpenAfterCreate(true);
    int opened = 0;
    SetDocumentOpener([&](const std::string&, const std::string&) { ++opened; });
    TMemoryStream stream;
    e.SetUserStream(&stream);
    e.BeginDoc();
    e.NewPage();
    e.EndDoc();
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esFinished);
    EXPECT_TRUE(e.EngineFileNames().empty());
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
    // Positioned after the last byte and still usable.
    EXPECT_EQ(stream.Position(), stream.Size());
    stream.WriteString("");
    const std::string pdf(reinterpret_cast<const char*>(stream.Memory()),
                          static_cast<std::size_t>(stream.Size()));
    EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.4");
    EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");
    WriteFileText(Dir.File("copy.pdf"), pdf);
    EXPECT_TRUE(QpdfCheck(Dir.File("copy.pdf")));
}

TEST_F(TzkPDFEngineTest, UserStreamMissingIsAClearError) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.Preferences().SetOutputToUserStream(true);
    try {
        e.BeginDoc();
        FAIL() << "no error";
    } catch (const EPDFWriterError& err) {
        EXPECT_NE(err.Message().find("UserStream"), std::string::npos);
    }
    EXPECT_FALSE(e.IsDocumentStarted());
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esError);
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

/// A stream that refuses every write after the first `limit` bytes, like a full disk.
class TFullStream : public TMemoryStream {
public:
    explicit TFullStream(std::size_t limit) : FLimit(limit) {}
    void Write(const void* buffer, std::size_t count) override {
        if (static_cast<std::size_t>(Size()) + count > FLimit) {
            throw EStreamError("No space left on device");
        }
        TMemoryStream::Write(buffer, count);
    }

private:
    std::size_t FLimit;
};

TEST_F(TzkPDFEngineTest, WriteErrorsSurface) {
    for (std::size_t limit : {10u, 400u, 1200u}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"));
        e.Preferences().SetOutputToUserStream(true);
        TFullStream stream(limit);
        e.SetUserStream(&stream);
        EXPECT_THROW(
            {
                e.BeginDoc();
                e.NewPage();
                e.NewPage();
                e.EndDoc();
            },
            EStreamError)
            << limit;
        EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esError);
        EXPECT_FALSE(e.IsDocumentStarted());
    }
}

TEST_F(TzkPDFEngineTest, FullDiskLeavesNoHalfWrittenFileAndKeepsTheOldOne) {
    // The old document stays in place when the new one cannot be written.
    WriteFileText(Path(), "the previous document");
    // A file size limit makes writes fail with EFBIG, as a full disk fails them.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TProbeEngine e;
    Configure(e, Dir.File("doc"));
    e.Compression().SetEnabled(false);
    e.OnPage = [](TProbeEngine& p) { p.WriteContent(std::string(30000, '%') + "\r\n"); };
    bool failed = false;
    try {
        e.BeginDoc();
        for (int i = 0; i < 5; ++i) {
            e.NewPage();
        }
        e.EndDoc();
    } catch (const EStreamError&) {
        failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(e.EngineStatus(), TzkEngineStatus::esError);
    EXPECT_EQ(ReadFileText(Path()), "the previous document");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"doc.pdf"});
}

TEST_F(TzkPDFEngineTest, NoPageOutputGivesAnEmptyPageTree) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    e.SetPagesToRender("99");
    const std::string pdf = WriteDoc(e, 3);
    EXPECT_EQ(ObjectText(pdf, 2),
              "2 0 obj\r\n<<\r\n/Type/Pages/Count 0/Kids []\r\n>>\r\nendobj\r\n");
    EXPECT_NE(pdf.find("xref\r\n0 6\r\n"), std::string::npos);
    EXPECT_TRUE(QpdfCheck(Path()));
    const CommandResult r = test::Run({"qpdf", "--show-npages", Path()});
    EXPECT_EQ(r.Output, "0\n") << r.Errors;
}

TEST_F(TzkPDFEngineTest, CatalogAndPagesCarryViewerPreferencesAndTransitions) {
    TzkPDFEngine e;
    Configure(e, Dir.File("doc"));
    auto prefs = std::make_unique<TzkViewerPreferences>();
    prefs->SetPageMode(TzkPageMode::pmFullScreen);
    prefs->SetNonFullScreenPageMode(TzkNonFullScreenPageMode::nfspmUseThumbs);
    prefs->SetPageLayout(TzkPageLayout::plTwoColumnLeft);
    prefs->SetCenterWindow(true);
    prefs->SetHideToolBar(true);
    e.SetViewerPreferences(std::move(prefs));
    e.Preferences().SetProcessAfterEachPage(true);
    e.BeginDoc();
    e.ViewerPreferences().PresentationMode().SetDuration(3);
    e.ViewerPreferences().PresentationMode().SetTransitionEffect(
        TzkTransitionEffect::teWipeBottomToTop);
    e.NewPage(); // page 1 is written now, with the new transition
    e.ViewerPreferences().PresentationMode().SetTransitionEffect(TzkTransitionEffect::teDissolve);
    e.EndDoc();
    const std::string pdf = ReadFileText(Path());
    EXPECT_NE(ObjectText(pdf, 1).find(
                  "/Type/Catalog/Pages 2 0 "
                  "R/PageMode/FullScreen/PageLayout/TwoColumnLeft/ViewerPreferences "
                  "<</CenterWindow true/HideToolbar true/NonFullScreenPageMode/UseThumbs >>\r\n"),
              std::string::npos);
    EXPECT_NE(ObjectText(pdf, 6).find("/Dur 3/Trans <</Type/Trans/D 3/S/Wipe/Di 90 >>\r\n"),
              std::string::npos);
    EXPECT_NE(ObjectText(pdf, 9).find("/Dur 3/Trans <</Type/Trans/D 3/S/Dissolve >>\r\n"),
              std::string::npos);
    EXPECT_TRUE(QpdfCheck(Path()));
}

TEST_F(TzkPDFEngineTest, PatternsAreFramedWithTheirLength) {
    for (bool compressed : {true, false}) {
        TProbeEngine e;
        Configure(e, Dir.File("doc"));
        e.Compression().SetEnabled(compressed);
        int patternObj = 0;
        e.OnPage = [&](TProbeEngine& p) {
            if (patternObj == 0) {
                patternObj = p.GetNewObjNo();
                p.FPattern.push_back({"P1", patternObj,
                                      "/Type/Pattern/PatternType 1/PaintType 1/TilingType 1/BBox "
                                      "[0 0 8 8]/XStep 8/YStep 8/Resources << >>",
                                      "0 0 4 4 re f"});
            }
            p.WriteContent("\r\n/CSP cs /P1 scn 0 0 100 100 re f");
        };
        const std::string pdf = WriteDoc(e);
        ASSERT_TRUE(QpdfCheck(Path()));
        EXPECT_NE(ObjectText(pdf, 5).find("<<\r\n/ColorSpace <</CSP [/Pattern /DeviceRGB]>>\r\n"
                                          "/Pattern <</P1 9 0 R>>\r\n/ProcSet 4 0 R\r\n>>"),
                  std::string::npos);
        const std::string obj = ObjectText(pdf, 9);
        if (compressed) {
            EXPECT_NE(obj.find("/Resources << >>/Length\r\n10 0 R/Filter/FlateDecode>>\r\nstream"),
                      std::string::npos)
                << obj;
            EXPECT_EQ(Inflate(StreamData(pdf, 9)), "0 0 4 4 re f");
            EXPECT_EQ(ObjectText(pdf, 10), "10 0 obj\r\n" +
                                               std::to_string(StreamData(pdf, 9).size()) +
                                               "\r\nendobj\r\n");
        } else {
            EXPECT_NE(obj.find("/Resources << >>/Length 12\r\n>>\r\nstream\r\n0 0 4 4 re f\r\n"),
                      std::string::npos)
                << obj;
        }
    }
}

// Pages turned for display: /Rotate in quarters, on the pages asked for only, in either
// processing mode, and nothing outside a document.
TEST_F(TzkPDFEngineTest, PagesTurnedForDisplayCarryTheirRotation) {
    struct Case {
        int Degrees, Written;
    };
    const Case cases[] = {{90, 90}, {-90, 270}, {450, 90}, {180, 180}, {45, 0}, {359, 270}, {0, 0}};
    for (const bool oneByOne : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.Degrees) + (oneByOne ? " one by one" : " kept"));
            TzkPDFEngine e;
            Configure(e, Dir.File("doc"), 300, 200);
            e.Preferences().SetProcessAfterEachPage(oneByOne);
            e.SetPageRotation(1, 90); // no document yet: nothing
            e.BeginDoc();
            e.NewPage();
            e.SetPageRotation(2, 180);
            e.SetPageRotation(2, c.Degrees); // the last turn counts
            e.NewPage();
            e.EndDoc();
            ASSERT_TRUE(QpdfCheck(Path()));
            const CommandResult r = test::Run({"pdfinfo", "-f", "1", "-l", "3", Path()});
            ASSERT_EQ(r.ExitCode, 0) << r.Errors;
            for (int page = 1; page <= 3; ++page) {
                const int expected = page == 2 ? c.Written : 0;
                const std::regex line("Page +" + std::to_string(page) + " rot: +" +
                                      std::to_string(expected) + "\n");
                EXPECT_TRUE(std::regex_search(r.Output, line)) << page << r.Output;
            }
            EXPECT_EQ(ReadFileText(Path()).find("/Rotate") != std::string::npos, c.Written != 0);
        }
    }
}

} // namespace
} // namespace pressglint::test
