// The writer's text items: font resources, run operators, anchoring, links, fonts that are
// not TrueType, runs that no font shows, and the text readers get back.

#include "PdfEngineFixture.h"
#include "support/Json.h"
#include "support/PdfProbe.h"

#include "engine/zkTextItems.h"
#include "pdf/zkPDFUtils.h"
#include "platform/text/Shaping.h"
#include "platform/text/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

namespace pressglint::test {
namespace {

class PdfText : public PdfEngineTest {
protected:
    /// Writes a document with compression off; `draw` runs after BeginDoc.
    std::string Write(const std::function<void(TzkPDFEngine&)>& draw,
                      const std::function<void(TzkPDFEngine&)>& setup = {},
                      const std::string& password = {}) {
        TzkPDFEngine e;
        Configure(e, Dir.File("doc"), 800, 600);
        e.Compression().SetEnabled(false);
        // Embedded, so that the readers measure with the fonts the page uses.
        e.PDFPreferences().SetEmbedTrueTypeFonts(TzkTTFontEmbedding::etfFull);
        e.Brush().Style = TBrushStyle::bsClear;
        e.Font().Name = u"Arial";
        e.Font().Size = 12;
        if (setup) {
            setup(e);
        }
        e.BeginDoc();
        draw(e);
        e.EndDoc();
        EXPECT_TRUE(password.empty() ? QpdfCheck(Path()) : QpdfCheck(Path(), password));
        return ReadFileText(Path());
    }

    static int Count(const std::string& s, const std::string& what) {
        int n = 0;
        for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    std::string PdfToText(const std::string& extra = {}) {
        std::vector<std::string> argv{"pdftotext"};
        if (!extra.empty()) {
            argv.push_back(extra);
        }
        argv.insert(argv.end(), {Path(), "-"});
        const auto r = test::Run(argv);
        EXPECT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(r.Errors, "");
        return r.Output;
    }

    /// Word boxes of pdftotext -bbox: (xMin, yMin, xMax, yMax, word), y from the top.
    struct TWord {
        double XMin, YMin, XMax, YMax;
        std::string Text;
    };
    std::vector<TWord> Words() {
        const std::string html = PdfToText("-bbox");
        std::vector<TWord> words;
        const std::regex re(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) {
            words.push_back(TWord{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                                  std::stod((*it)[4]), (*it)[5]});
        }
        return words;
    }
};

TEST_F(PdfText, OneFontEntryPerFontStyleAndKindSharedByPages) {
    const std::string pdf = Write([](TzkPDFEngine& e) {
        e.TextOut(10, 10, u"Page one");
        e.NewPage();
        e.TextOut(10, 10, u"Page two");
        e.Font().Style = static_cast<TFontStyles>(TFontStyle::fsBold);
        e.TextOut(10, 40, u"Bold");
        e.Font().Style = 0;
        e.TextOut(10, 70, u"\u05E9\u05DC\u05D5\u05DD"); // a glyph run of the same font
    });
    EXPECT_EQ(Count(pdf, "/F0 12 Tf"), 2);
    EXPECT_EQ(Count(pdf, "/F1 12 Tf"), 1);
    EXPECT_EQ(Count(pdf, "/F2 12 Tf"), 1);
    EXPECT_EQ(Count(pdf, "/Subtype /TrueType/Name /F0"), 1);
    EXPECT_EQ(Count(pdf, "/Subtype /TrueType/Name /F1"), 1);
    EXPECT_EQ(Count(pdf, "/Subtype/Type0/Name/F2"), 1);
    EXPECT_NE(pdf.find("/Font <</F0 "), std::string::npos);
    EXPECT_NE(pdf.find("(Page one) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(Page two) Tj"), std::string::npos);
}

TEST_F(PdfText, RotationSpacingAndRunOperators) {
    const std::string pdf = Write([](TzkPDFEngine& e) {
        e.TextOut(100, 100, u"Flat");
        e.SetTextRotation(90);
        e.TextOut(300, 300, u"Up");
        e.SetTextRotation(0);
        e.TextOut(100, 200, u"abc \u0645\u0631\u062D\u0628\u0627 def"); // three runs
    });
    EXPECT_NE(pdf.find(" Td  0 Tw\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("0.0000 1.0000 -1.0000 0.0000 "), std::string::npos);
    // Three items with one first run each; the later runs of the mixed line carry no spacing.
    EXPECT_EQ(Count(pdf, " 0 Tw\r\n"), 3);
    EXPECT_EQ(Count(pdf, "ET Q "), 5);
    // The Arabic run is shown through a CID font, in logical order (a TJ array).
    EXPECT_NE(pdf.find("] TJ"), std::string::npos);
    // The words in reading order (poppler moves the spaces around the right-to-left word).
    const std::string text = PdfToText();
    const auto abc = text.find("abc"),
               arabic = text.find(Utf16ToUtf8(u"\u0645\u0631\u062D\u0628\u0627"));
    ASSERT_NE(arabic, std::string::npos) << text;
    EXPECT_LT(abc, arabic);
    EXPECT_LT(arabic, text.find("def"));
}

TEST_F(PdfText, AnchoringOfLeftRightAndRightToLeftItems) {
    Write([](TzkPDFEngine& e) {
        e.TextOut(80, 100, u"Left anchored");
        e.SetTextAlignment(TzkHAlignment::haRight);
        e.TextOut(600, 200, u"Right aligned");
        e.SetTextAlignment(TzkHAlignment::haLeft);
        e.SetBiDiMode(TBiDiMode::bdRightToLeft);
        e.TextOut(600, 300, u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
    });
    const auto words = Words();
    const auto lineOf = [&](double topPx) {
        double xMin = 1e9, xMax = -1e9, yMin = 1e9;
        for (const auto& w : words) {
            if (std::abs(w.YMin - topPx * 0.75) < 6) {
                xMin = std::min(xMin, w.XMin);
                xMax = std::max(xMax, w.XMax);
                yMin = std::min(yMin, w.YMin);
            }
        }
        return std::array<double, 3>{xMin, xMax, yMin};
    };
    const auto left = lineOf(100);
    EXPECT_NEAR(left[0], 80 * 0.75, 0.5);
    EXPECT_NEAR(left[2], 100 * 0.75, 1.0);
    const TSize measured = GetTextExtentPoint32W(CreatePointFont(u"Arial", 12), u"Left anchored");
    EXPECT_NEAR(left[1], (80 + measured.cx) * 0.75, 1.0) << "as wide as measured";
    EXPECT_NEAR(lineOf(200)[1], 600 * 0.75, 0.5);
    EXPECT_NEAR(lineOf(300)[1], 600 * 0.75, 0.5);
}

// "Page N of M" right-aligned at the header's right edge, in millimetres on A4: on every
// page, ending at the right margin, whether pages are kept or output one by one.
TEST_F(PdfText, PageNumbersRightAlignedInTheHeader) {
    for (const bool eachPage : {false, true}) {
        SCOPED_TRACE(eachPage ? "pages one by one" : "pages kept");
        int reports = 0;
        Write(
            [&](TzkPDFEngine& e) {
                const double contentWidth = 210 - 25 - 20;
                e.BeginHeader();
                e.SetTextAlignment(TzkHAlignment::haRight);
                e.TextOut(contentWidth, 4, u"Page <%Pg#%> of <%PgCnt%>");
                e.EndHeader();
                e.SetTextAlignment(TzkHAlignment::haLeft);
                e.TextOut(0, 0, u"First");
                e.NewPage();
                e.TextOut(0, 0, u"Second");
            },
            [&](TzkPDFEngine& e) {
                e.SetMeasurementUnit(TzkUnitType::muMM);
                e.Page().SetPaperSize(TzkPaperSize::A4);
                e.Page().SetLeftMargin(25);
                e.Page().SetRightMargin(20);
                e.Page().SetTopMargin(15);
                e.Page().SetHeaderHeight(12);
                e.Preferences().SetProcessAfterEachPage(eachPage);
                e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception&) { ++reports; };
            });
        EXPECT_EQ(reports, 0);
        const std::string text = PdfToText("-layout");
        const auto first = text.find("Page 1 of 2");
        ASSERT_NE(first, std::string::npos) << text;
        EXPECT_NE(text.find("Page 2 of 2", first), std::string::npos) << text;

        const std::vector<TWord> words = Words();
        ASSERT_EQ(words.size(), 10u);
        const double rightEdge = (210 - 20) / 25.4 * 72;
        for (const std::size_t last : {std::size_t{3}, std::size_t{8}}) { // each page's "2"
            SCOPED_TRACE(last);
            EXPECT_EQ(words[last].Text, "2");
            EXPECT_NEAR(words[last].XMax, rightEdge, 1.0);
            EXPECT_LT(words[last].YMax, (15 + 12) / 25.4 * 72); // within the header
            EXPECT_GT(words[last].YMin, 15 / 25.4 * 72);
        }
        EXPECT_NEAR(words[0].XMin, words[5].XMin, 0.01) << "the same place on both pages";
        EXPECT_NEAR(words[4].XMin, 25 / 25.4 * 72, 1.0) << "the body at the left margin";
    }
}

TEST_F(PdfText, LinksOnePerLinkWithValidBorderColourAndActions) {
    const std::string pdf = Write([](TzkPDFEngine& e) {
        e.TextOut(10, 10, u"See www.example.com and mail info@example.com");
        e.TextOut(10, 40, u"Open C:\\docs\\readme.txt now");
        // Three runs (Hebrew in the middle): still one annotation for its link.
        e.TextOut(10, 70, u"www.example.org \u05E9\u05DC\u05D5\u05DD end");
        e.SetTextRotation(45);
        e.TextOut(300, 300, u"www.rotated.example");
    });
    EXPECT_EQ(Count(pdf, "/Subtype/Link"), 4);
    EXPECT_EQ(Count(pdf, "/Border [0 0 0]"), 4);
    EXPECT_EQ(Count(pdf, "/C [0 0 1]"), 4);
    EXPECT_NE(pdf.find("/URI<" + GetHexOfStr("www.example.com") + ">"), std::string::npos);
    EXPECT_NE(pdf.find("/URI<" + GetHexOfStr("mailto:info@example.com") + ">"), std::string::npos);
    EXPECT_NE(pdf.find("/S /Launch/F (/C/docs/readme.txt)"), std::string::npos);
    EXPECT_EQ(pdf.find("rotated"), pdf.find("(www.rotated.example) Tj") + 5)
        << "no link for rotated text";

    // The two links of the first line: rectangles one after the other along the line.
    const std::regex rect(R"(/Rect \[([\d.]+) [\d.]+ ([\d.]+) [\d.]+\])");
    std::vector<std::pair<double, double>> spans;
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), rect), end; it != end; ++it) {
        spans.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    }
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_LT(spans[0].first, spans[0].second);
    EXPECT_LT(spans[0].second, spans[1].first);
    EXPECT_GT(spans[0].first, 10 * 0.75);

    const std::string none =
        Write([](TzkPDFEngine& e) { e.TextOut(10, 10, u"www.example.com"); },
              [](TzkPDFEngine& e) { e.PDFPreferences().SetActiveHyperLinks(false); });
    EXPECT_EQ(none.find("/Subtype/Link"), std::string::npos);
}

TEST_F(PdfText, LinkRectanglesCoverTheirLinksAfterTextInOtherFaces) {
    // The link follows text drawn in a fallback face (wider than Arial measures it) or
    // shaped (narrower): its rectangle starts and ends where the link is drawn.
    const std::vector<std::u16string> befores = {u"", u"我们的文档引擎 ", u"क्षत्रिय किताब "};
    for (const std::u16string& before : befores) {
        SCOPED_TRACE(Utf16ToUtf8(before));
        const std::string pdf =
            Write([&](TzkPDFEngine& e) { e.TextOut(10, 10, before + u"www.example.org"); });
        const std::regex rect(R"(/Rect \[([\d.]+) [\d.]+ ([\d.]+) [\d.]+\])");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(pdf, m, rect));
        const auto words = Words();
        ASSERT_FALSE(words.empty());
        // pdftotext may join a shaped run's last word with the link.
        ASSERT_TRUE(words.back().Text.ends_with("www.example.org"));
        if (words.back().Text == "www.example.org") {
            EXPECT_NEAR(std::stod(m[1]), words.back().XMin, 0.75);
        }
        EXPECT_NEAR(std::stod(m[2]), words.back().XMax, 0.75);
    }
}

TEST_F(PdfText, LaunchPathIsEscapedAndEncrypted) {
    // Forty paths: their encrypted bytes hold tabs, backspaces and parentheses, which must
    // pass into the literal string unchanged (escaped, never expanded).
    const std::string pdf = Write(
        [](TzkPDFEngine& e) {
            for (int i = 0; i < 40; ++i) {
                e.TextOut(10, 10 + 12 * i,
                          u"Run C:\\a(b)\\x" + std::u16string(1, u'a' + i % 26) + u".txt");
            }
        },
        [](TzkPDFEngine& e) {
            e.Encryption().SetEnabled(true);
            e.Encryption().SetUserPassword("pw");
        },
        "pw");
    EXPECT_EQ(pdf.find("/C/a(b)/x"), std::string::npos) << "the paths are encrypted";
    const std::string plain = Dir.File("plain.pdf");
    const auto r = test::Run({"qpdf", "--password=pw", "--decrypt", "--qdf", Path(), plain});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    const std::string text = ReadFileText(plain);
    for (int i = 0; i < 40; ++i) {
        const std::string path =
            std::string("/F (/C/a\\(b\\)/x") + static_cast<char>('a' + i % 26) + ".txt)";
        EXPECT_NE(text.find(path), std::string::npos) << path;
    }
}

TEST_F(PdfText, FontsThatAreNotTrueTypeAreMappedAndEveryResourceIsWritten) {
    const std::string pdf = Write([](TzkPDFEngine& e) {
        e.Font().Name = u"Fixedsys"; // installed, bitmap strikes only
        e.TextOut(10, 10, u"Bitmap face");
        e.Font().Name = u"No Such Face";
        e.TextOut(10, 40, u"Missing face");
    });
    const std::regex used(R"(/F(\d+) \d+ Tf)");
    for (std::sregex_iterator it(pdf.begin(), pdf.end(), used), end; it != end; ++it) {
        EXPECT_NE(pdf.find("/Name /F" + (*it)[1].str() + "/"), std::string::npos)
            << "no font object for /F" << (*it)[1];
    }
    const std::string text = PdfToText();
    EXPECT_NE(text.find("Bitmap face"), std::string::npos) << text;
    EXPECT_NE(text.find("Missing face"), std::string::npos) << text;
    const auto fonts = test::Run({"pdffonts", Path()});
    EXPECT_EQ(fonts.Output.find("Fixedsys"), std::string::npos) << fonts.Output;
}

TEST_F(PdfText, RunsOfAnItemWhoseLastCharacterNoFaceHasStayWithTheirItem) {
    Write([](TzkPDFEngine& e) {
        e.TextOut(10, 10, u"first\u0378"); // U+0378 is unassigned: no face shows it
        e.TextOut(400, 300, u"second");
    });
    const auto words = Words();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].Text, Utf16ToUtf8(u"first\u0378")) << "as a .notdef glyph";
    EXPECT_NEAR(words[0].XMin, 10 * 0.75, 0.5);
    EXPECT_EQ(words[1].Text, "second");
    EXPECT_NEAR(words[1].XMin, 400 * 0.75, 0.5);
}

TEST_F(PdfText, EveryCharacterIsWrittenWhateverFaceHasIt) {
    // No face has Hangul or U+0378; the thumb is only in Noto Sans Symbols2, which has no
    // Latin; Droid Sans Fallback has Han but no ASCII. Each line comes back as it was, a
    // character without a face as the .notdef glyph that extracts as that character, and the
    // line keeps its natural spacing (no character spacing stretches it). Different
    // characters without a face each have a code of their own, all drawn with glyph 0, so
    // that also mupdf (which ignores /ActualText) gives each as itself.
    struct Case {
        const char* Name;
        std::u16string Text;
        std::vector<std::string> Missing; // reported, each once
    };
    const std::vector<Case> cases{
        {"emoji after Latin", u"x\U0001F44D", {}},
        {"emoji, then more text", u"x\U0001F44D and more", {}},
        {"a bracket after Han", u"\u4E2D (x", {}},
        {"Hangul that no face has", u"abc \uD55C\uAD6D\uC5B4 def", {"U+D55C", "U+AD6D", "U+C5B4"}},
        {"the line after a character no face has", u"ab\u0378cd \u0378 ef", {"U+0378"}},
        {"Devanagari, then an emoji", u"\u0928\u092E\u0938\u094D\u0924\u0947 \U0001F44D", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> reported;
        const std::string pdf = Write(
            [&](TzkPDFEngine& e) {
                e.TextOut(10, 10, c.Text);
                e.TextOut(10, 60, c.Text); // reported once per document
            },
            [&](TzkPDFEngine& e) {
                e.OnErrorMessage = [&](TzkCustomDocumentEngine&, const Exception& error) {
                    reported.push_back(error.Message());
                };
            });
        const std::string line = Utf16ToUtf8(c.Text);
        std::vector<std::string> lines;
        std::istringstream text(PdfToText());
        for (std::string l; std::getline(text, l);) {
            if (!l.empty() && l != "\f") {
                lines.push_back(l);
            }
        }
        EXPECT_EQ(lines, std::vector<std::string>(2, line));
        const auto r = test::Run({"mutool", "draw", "-F", "txt", Path()});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_EQ(Count(r.Output, line), 2) << r.Output;
        if (c.Missing.size() > 1) {
            EXPECT_TRUE(std::regex_search(pdf, std::regex(R"(/CIDToGIDMap \d+ 0 R)")));
        }
        const std::regex spacing(R"(([-\d.]+) Tc)");
        for (std::sregex_iterator it(pdf.begin(), pdf.end(), spacing), end; it != end; ++it) {
            EXPECT_EQ(std::stod((*it)[1]), 0) << it->str();
        }
        ASSERT_EQ(reported.size(), c.Missing.size());
        for (std::size_t i = 0; i < reported.size(); ++i) {
            EXPECT_NE(reported[i].find(c.Missing[i]), std::string::npos) << reported[i];
        }
    }
}

TEST_F(PdfText, CodesOfTheirOwnGoThroughACompactMapThatEveryReaderDecodes) {
    // Three characters that no face has, all glyph 0 of Arial: two of them get codes beyond
    // Arial's glyphs, mapped back to glyph 0 by a Flate-compressed CIDToGIDMap with the PNG
    // Up predictor (the identity part costs next to nothing), encrypted or not.
    struct Case {
        const char* Name;
        std::optional<TzkPDFEncryptionLevel> Level;
    };
    const Case cases[] = {{"plain", std::nullopt},
                          {"RC4 128", TzkPDFEncryptionLevel::el128bit},
                          {"AES-256", TzkPDFEncryptionLevel::elAES256}};
    const std::u16string line = u"abc \uD55C\uAD6D\uC5B4 def";
    TFont arial;
    arial.Name = u"Arial";
    const auto glyphs = static_cast<std::size_t>(GetFontHandle(arial)->Face().NumGlyphs());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string password = c.Level ? "pw" : "";
        const std::string pdf = Write([&](TzkPDFEngine& e) { e.TextOut(10, 10, line); },
                                      [&](TzkPDFEngine& e) {
                                          e.Compression().SetEnabled(true);
                                          if (c.Level) {
                                              e.Encryption().SetEnabled(true);
                                              e.Encryption().SetLevel(*c.Level);
                                              e.Encryption().SetUserPassword(password);
                                          }
                                      },
                                      password);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(pdf, m, std::regex(R"(/CIDToGIDMap (\d+) 0 R)")));
        const std::string show = "--show-object=" + std::string(m[1]);
        const std::string pw = "--password=" + password;
        const auto raw = test::Run({"qpdf", pw, show, "--raw-stream-data", Path()});
        const auto map = test::Run({"qpdf", pw, show, "--filtered-stream-data", Path()});
        ASSERT_EQ(map.ExitCode, 0) << map.Errors;
        ASSERT_EQ(map.Output.size(), 2 * (glyphs + 2));
        for (std::size_t code : {std::size_t{3}, std::size_t{68}, glyphs - 1, glyphs, glyphs + 1}) {
            const auto at = static_cast<unsigned char>(map.Output[2 * code]) << 8 |
                            static_cast<unsigned char>(map.Output[2 * code + 1]);
            EXPECT_EQ(static_cast<std::size_t>(at), code < glyphs ? code : 0) << code;
        }
        EXPECT_LT(raw.Output.size(), 200u);
        std::vector<std::string> mutool{"mutool", "draw", "-F", "txt"};
        if (c.Level) {
            mutool.insert(mutool.end(), {"-p", password});
        }
        mutool.push_back(Path());
        const auto mupdf = test::Run(mutool);
        EXPECT_NE(mupdf.Output.find(Utf16ToUtf8(line)), std::string::npos) << mupdf.Output;
        const auto poppler = c.Level ? test::Run({"pdftotext", "-upw", password, Path(), "-"})
                                     : test::Run({"pdftotext", Path(), "-"});
        EXPECT_NE(poppler.Output.find(Utf16ToUtf8(line)), std::string::npos) << poppler.Output;
    }
}

TEST_F(PdfText, AFallbackFaceServesOnlyItsCharactersOnTheItemsBaseline) {
    // Liberation Sans has no U+1D538; the faces that have it (DejaVu Math TeX Gyre among them)
    // have a far taller ascent. The characters around it stay in the item font, on the
    // baseline of a plain line at the same y.
    Write([](TzkPDFEngine& e) {
        e.TextOut(400, 10, u"B: plain fin");
        e.TextOut(10, 10, u"A: \U0001D538 end");
    });
    std::map<std::string, TWord> words;
    for (const auto& w : Words()) {
        words[w.Text] = w;
    }
    ASSERT_TRUE(words.count("A:") && words.count("end") && words.count("B:")) << PdfToText("-bbox");
    for (const char* name : {"A:", "end"}) {
        SCOPED_TRACE(name);
        EXPECT_NEAR(words[name].YMin, words["B:"].YMin, 0.01);
        EXPECT_NEAR(words[name].YMax, words["B:"].YMax, 0.01);
    }
    // The font and baseline of every drawn character: one baseline for both lines, the
    // fallback face's character on it too.
    const auto trace = test::Run({"mutool", "trace", Path()});
    ASSERT_EQ(trace.ExitCode, 0) << trace.Errors;
    const std::regex re(
        R"re(<span font="([^"]+)"|<g unicode="([^"]*)" glyph="[^"]*" x="[-\d.e]+" y="([-\d.e]+)")re");
    std::string font;
    std::map<std::string, std::string> fontOf;
    std::vector<double> baselines;
    for (std::sregex_iterator it(trace.Output.begin(), trace.Output.end(), re), end; it != end;
         ++it) {
        if ((*it)[1].matched) {
            font = (*it)[1];
        } else {
            fontOf[(*it)[2]] = font;
            baselines.push_back(std::stod((*it)[3]));
        }
    }
    ASSERT_EQ(baselines.size(), 20u) << trace.Output;
    for (const double y : baselines) {
        EXPECT_NEAR(y, baselines.front(), 0.01);
    }
    // Arial is served (and embedded) by Liberation Sans; the font keeps the item's name.
    for (const char* c : {"A", ":", "e", "n", "d"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(fontOf[c], "Arial");
    }
    EXPECT_NE(fontOf[Utf16ToUtf8(u"\U0001D538")], "Arial");
    EXPECT_NE(fontOf[Utf16ToUtf8(u"\U0001D538")], "");
}

TEST_F(PdfText, TextIsWindows1252WhateverTheLocale) {
    // Printable Latin-1 goes as single bytes of a simple run; a line with a character beyond
    // (the euro sign) goes through a glyph run; every line comes back as it was.
    const std::u16string latin = u"Gr\u00FC\u00DFe \u00E0 \u00A7 \u00BD \u00FF";
    const std::u16string euro = u"5 \u20AC \u201Cquoted\u201D";
    // The string delimiters and the backslash are escaped, each once.
    const std::u16string delimiters = u"(a) \\ b) c(";
    const std::string pdf = Write([&](TzkPDFEngine& e) {
        e.TextOut(10, 10, latin);
        e.TextOut(10, 40, euro);
        e.TextOut(10, 70, delimiters);
    });
    EXPECT_NE(pdf.find("(Gr\xFC\xDF"
                       "e \xE0 \xA7 \xBD \xFF) Tj"),
              std::string::npos);
    EXPECT_NE(pdf.find("(\\(a\\) \\\\ b\\) c\\() Tj"), std::string::npos);
    const std::string text = PdfToText();
    for (const auto& line : {latin, euro, delimiters}) {
        EXPECT_NE(text.find(Utf16ToUtf8(line)), std::string::npos) << text;
    }
}

TEST_F(PdfText, ShadingAndDecorations) {
    const std::string pdf = Write([](TzkPDFEngine& e) {
        e.Brush().Style = TBrushStyle::bsSolid;
        e.Brush().Color = RGB(255, 0, 0);
        e.Font().Style = static_cast<TFontStyles>(TFontStyle::fsUnderline) |
                         static_cast<TFontStyles>(TFontStyle::fsStrikeOut);
        e.TextOut(10, 10, u"Decorated");
        e.Brush().Style = TBrushStyle::bsCross;
        e.Font().Style = 0;
        e.TextOut(10, 60, u"Hatched");
    });
    EXPECT_NE(pdf.find("\r\nq\r\n1.0000 0.0000 0.0000 rg "), std::string::npos);
    EXPECT_EQ(Count(pdf, " l S\r\nQ"), 2) << "underline and strike-out";
    EXPECT_NE(pdf.find("/CSP cs 1.0000 0.0000 0.0000 /"), std::string::npos);
}

TEST_F(PdfText, ShadingCoversTheTextInTheFacesThatDrawIt) {
    // A solid background is as wide as the line drawn over it, whichever faces draw it.
    struct Case {
        const char* Name;
        std::u16string Text;
    };
    const std::vector<Case> cases = {
        {"Latin", u"Background"},
        {"Chinese in a fallback face", u"我们的文档引擎"},
        {"Devanagari, shaped", u"क्षत्रिय किताब"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = Write([&](TzkPDFEngine& e) {
            e.Brush().Style = TBrushStyle::bsSolid;
            e.Brush().Color = RGB(255, 255, 0);
            e.TextOut(10, 10, c.Text);
        });
        // The shading's path: "x y m x y l x y l x y l f", from its left to its right end.
        const std::regex path(
            R"re(rg ([-\d.]+) [-\d.]+ m [-\d.]+ [-\d.]+ l ([-\d.]+) [-\d.]+ l)re");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(pdf, m, path));
        const double width = std::stod(m[2]) - std::stod(m[1]);
        const auto words = Words();
        ASSERT_FALSE(words.empty());
        EXPECT_NEAR(width, words.back().XMax - words.front().XMin, 0.75);
    }
}

/// The installed font file whose PostScript name is `name` (a "-Regular" suffix may be left
/// out); "" when none is.
std::string InstalledFontFile(const std::string& name) {
    const auto r = test::Run({"fc-list", ":", "file", "postscriptname"});
    std::istringstream lines(r.Output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(": :postscriptname=");
        if (colon == std::string::npos) {
            continue;
        }
        const std::string postscript = line.substr(colon + 18);
        if (postscript == name || postscript == name + "-Regular") {
            return line.substr(0, colon);
        }
    }
    return {};
}

/// A glyph as drawn or shaped: its name and origin in ems along and above the baseline, and
/// whether the shaper moved it from its pen position.
struct TGlyph {
    std::string Name;
    double X, Y;
    bool Moved = false;
};

/// The glyphs of the first text span of `pdf` as mutool traces them, in text space (ems),
/// and the installed file of their font (`file`).
std::vector<TGlyph> DrawnGlyphs(const std::string& pdf, std::string& file) {
    const std::regex spanRe(
        R"re(<span font="([^"]+)"[^>]* trm="([-\d.e]+) ([-\d.e]+) ([-\d.e]+) ([-\d.e]+)">)re");
    const std::regex glyphRe(
        R"re(<g unicode="[^"]*" glyph="([^"]+)" x="([-\d.e]+)" y="([-\d.e]+)")re");
    const auto trace = test::Run({"mutool", "trace", pdf});
    EXPECT_EQ(trace.ExitCode, 0) << trace.Errors;
    std::smatch span;
    if (!std::regex_search(trace.Output, span, spanRe)) {
        ADD_FAILURE() << trace.Output;
        return {};
    }
    file = InstalledFontFile(span[1]);
    EXPECT_NE(file, "") << span[1];
    const double a = std::stod(span[2]), b = std::stod(span[3]), c = std::stod(span[4]),
                 d = std::stod(span[5]);
    const double size2 = a * d - b * c;
    std::vector<TGlyph> drawn;
    for (std::sregex_iterator it(trace.Output.begin(), trace.Output.end(), glyphRe), end; it != end;
         ++it) {
        // Text space from user space: the inverse of the glyphs' matrix, in ems.
        const double x = std::stod((*it)[2]), y = std::stod((*it)[3]);
        drawn.push_back(TGlyph{(*it)[1], (d * x - c * y) / size2, (-b * x + a * y) / size2, false});
    }
    return drawn;
}

/// The glyphs hb-shape gives for `text` in `file` with `features` (its own defaults when
/// empty), their origins in ems.
std::vector<TGlyph> HarfBuzzGlyphs(const std::string& file, std::u16string_view text,
                                   const std::string& features) {
    std::vector<std::string> argv{"hb-shape", "--output-format=json", "--font-size=1000"};
    if (!features.empty()) {
        argv.push_back("--features=" + features);
    }
    argv.insert(argv.end(), {file, Utf16ToUtf8(text)});
    const auto shaped = test::Run(argv);
    EXPECT_EQ(shaped.ExitCode, 0) << shaped.Errors;
    std::vector<TGlyph> expected;
    double pen = 0;
    const auto glyphs = test::JsonValue::Parse(shaped.Output);
    for (const auto& g : glyphs.Items()) {
        expected.push_back(TGlyph{g["g"].Text(), (pen + g["dx"].Number()) / 1000.0,
                                  g["dy"].Number() / 1000.0,
                                  g["dx"].Number() != 0 || g["dy"].Number() != 0});
        pen += g["ax"].Number();
    }
    return expected;
}

/// Expects `drawn` to be the glyphs `expected` with the same names, each where `expected`
/// puts it relative to glyph `reference` within 0.02 em; returns the largest difference.
double ExpectGlyphsAt(const std::vector<TGlyph>& drawn, const std::vector<TGlyph>& expected,
                      std::size_t reference) {
    EXPECT_EQ(drawn.size(), expected.size());
    if (drawn.size() != expected.size() || reference >= drawn.size()) {
        return 1e9;
    }
    double worst = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(drawn[i].Name, expected[i].Name);
        const double dx =
            (drawn[i].X - drawn[reference].X) - (expected[i].X - expected[reference].X);
        const double dy =
            (drawn[i].Y - drawn[reference].Y) - (expected[i].Y - expected[reference].Y);
        EXPECT_NEAR(dx, 0, 0.02);
        EXPECT_NEAR(dy, 0, 0.02);
        worst = std::max({worst, std::abs(dx), std::abs(dy)});
    }
    return worst;
}

TEST_F(PdfText, ShapedGlyphsStandWhereHarfBuzzPutsThem) {
    struct Case {
        const char* Script;
        std::u16string Text;
        int Size;
        int Angle;
        bool RightToLeft; // its glyphs are shown in logical order, rightmost first
    };
    const std::vector<Case> cases{
        {"Arabic", u"\u0628\u0650\u0633\u0652\u0645\u0650", 40, 0, true},
        {"Devanagari", u"\u0915\u0943\u0937\u094D\u0923", 40, 0, false},
        {"Thai", u"\u0E17\u0E35\u0E48\u0E1D\u0E31\u0E48\u0E07", 40, 0, false},
        {"Arabic rotated, small", u"\u0628\u0650\u0633\u0652\u0645\u0650", 13, 30, true},
        {"Thai upright", u"\u0E17\u0E35\u0E48\u0E1D\u0E31\u0E48\u0E07", 27, 90, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        Write([&](TzkPDFEngine& e) {
            e.Font().Size = c.Size;
            e.SetTextRotation(c.Angle);
            e.TextOut(300, 300, c.Text);
        });
        std::string file;
        std::vector<TGlyph> drawn = DrawnGlyphs(Path(), file);
        ASSERT_NE(file, "");
        std::cout << "[ " << c.Script << " ] drawn in " << file << "\n";
        if (c.RightToLeft) {
            std::reverse(drawn.begin(), drawn.end());
        }
        const std::vector<TGlyph> expected = HarfBuzzGlyphs(file, c.Text, "-kern");
        const auto reference = // the first glyph HarfBuzz does not move
            std::find_if(expected.begin(), expected.end(),
                         [](const TGlyph& g) { return !g.Moved; }) -
            expected.begin();
        const double worst = ExpectGlyphsAt(drawn, expected, static_cast<std::size_t>(reference));
        std::cout << "[ " << c.Script << " ] largest difference " << worst << " em\n";
    }
}

TEST(PdfPreferences, TypographicShapingIsOffByDefaultAndCopiedByAssign) {
    TzkPDFPreferences source, copy;
    EXPECT_FALSE(source.TypographicShaping());
    source.SetTypographicShaping(true);
    copy.Assign(source);
    EXPECT_TRUE(copy.TypographicShaping());
}

TEST_F(PdfText, TypographicShapingKernsAndLigatesLatinText) {
    struct Case {
        const char* Name;
        std::u16string Font;
        std::u16string Text;
        bool Typographic;
        std::size_t Glyphs; // drawn
    };
    const std::vector<Case> cases{
        {"ligature", u"DejaVu Sans", u"office", true, 4},
        {"kerning", u"Liberation Sans", u"AVATAR", true, 6},
        {"ligature, plain", u"DejaVu Sans", u"office", false, 6},
        {"kerning, plain", u"Liberation Sans", u"AVATAR", false, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pdf = Write(
            [&](TzkPDFEngine& e) {
                e.Font().Name = c.Font;
                e.Font().Size = 100;
                e.TextOut(40, 100, c.Text);
            },
            [&](TzkPDFEngine& e) { e.PDFPreferences().SetTypographicShaping(c.Typographic); });
        // Typographic text is written in a CID font, plain text in a simple one as before.
        EXPECT_EQ(Count(pdf, "/Subtype/Type0"), c.Typographic ? 1 : 0);
        EXPECT_EQ(Count(pdf, "/Encoding /WinAnsiEncoding"), c.Typographic ? 0 : 1);
        std::string file;
        const std::vector<TGlyph> drawn = DrawnGlyphs(Path(), file);
        ASSERT_NE(file, "");
        EXPECT_EQ(drawn.size(), c.Glyphs);
        const std::vector<TGlyph> expected =
            HarfBuzzGlyphs(file, c.Text, c.Typographic ? "" : "-kern,-liga");
        const double worst = ExpectGlyphsAt(drawn, expected, 0);
        std::cout << "[ " << c.Name << " ] largest difference " << worst << " em\n";
        const std::vector<TGlyph> unkerned = HarfBuzzGlyphs(file, c.Text, "-kern,-liga");
        if (c.Typographic && c.Glyphs == unkerned.size() && !drawn.empty()) {
            EXPECT_LT(drawn.back().X - drawn.front().X, unkerned.back().X - 0.2)
                << "narrower than unkerned";
        }
        // Readers give the characters back, the ligature's three among them.
        EXPECT_EQ(PdfToText(), Utf16ToUtf8(c.Text) + "\n\n\f");
        const auto stext = test::Run({"mutool", "draw", "-F", "txt", Path()});
        EXPECT_EQ(stext.Output, Utf16ToUtf8(c.Text) + "\n\n\f\n");
    }
}

TEST_F(PdfText, TypographicallyShapedRightAlignedLinesEndAtTheirAnchor) {
    // The same lines written plain and kerned: right-aligned by TextOut and in a paragraph,
    // both end where the plain ones do, and the kerned ones are narrower.
    std::vector<std::vector<TWord>> lines; // of the plain document, then the kerned one
    for (const bool typographic : {false, true}) {
        SCOPED_TRACE(typographic ? "kerned" : "plain");
        Write(
            [](TzkPDFEngine& e) {
                e.Font().Name = u"Liberation Sans";
                e.Font().Size = 40;
                e.SetTextAlignment(TzkHAlignment::haRight);
                e.TextOut(700, 100, u"WAVY AVATAR");
                e.SetTextAlignment(TzkHAlignment::haLeft);
                e.TextFormatting().SetAlignment(TzkHAlignment::haRight);
                e.TextFormatting().SetBeforeSpace(200);
                e.BeginPara();
                e.TextOut(u"Tiny AVATAR");
                e.EndPara();
            },
            [&](TzkPDFEngine& e) { e.PDFPreferences().SetTypographicShaping(typographic); });
        lines.push_back(Words());
        ASSERT_EQ(lines.back().size(), 4u) << PdfToText("-bbox");
    }
    for (std::size_t w = 0; w < 4; ++w) {
        const TWord& plain = lines[0][w];
        const TWord& kerned = lines[1][w];
        SCOPED_TRACE(plain.Text);
        EXPECT_EQ(kerned.Text, plain.Text);
        if (w % 2 == 1) { // the line's end
            EXPECT_NEAR(kerned.XMax, plain.XMax, 0.5);
        }
    }
    EXPECT_NEAR(lines[0][1].XMax, 700 * 0.75, 0.5) << "TextOut's anchor";
    EXPECT_GT(lines[1][0].XMin, lines[0][0].XMin + 3) << "kerned: narrower";
    EXPECT_GT(lines[1][2].XMin, lines[0][2].XMin + 3) << "kerned: narrower";
}

} // namespace
} // namespace pressglint::test

namespace pressglint::test {
namespace {

/// Whether `text` has a character outside `allowed`, white space aside.
bool HasForeignCharacters(const std::string& text, const std::u16string& allowed) {
    const std::u16string chars = Utf8ToUtf16(text).value_or(u"\uFFFD");
    return std::any_of(chars.begin(), chars.end(), [&](char16_t c) {
        return c != u' ' && c != u'\n' && c != u'\f' && allowed.find(c) == std::u16string::npos;
    });
}

/// `text` with each character's compatibility decomposition after it: the characters that a
/// reader may give for it when the font draws it in pieces (a Tamil two-part vowel sign).
std::u16string WithPieces(std::u16string_view text) {
    std::u16string out(text);
    for (std::size_t i = 0; i < text.size();) {
        for (const char32_t piece : DecompositionOf(NextCodePoint(text, i))) {
            AppendUtf16(out, piece);
        }
    }
    return out;
}

TEST_F(PdfText, ShapedGlyphsExtractAsTheirOwnCharacters) {
    // Lines drawn one below the other in one document: each use of a glyph extracts as what
    // it stands for there, and a use whose advance is not the face's is placed where HarfBuzz
    // puts it. HarfBuzz shows ZWNJ as the space glyph with no advance, which draws nothing.
    // mupdf ignores /ActualText: it must give no character that the source has not (or the
    // pieces of one that the font draws in pieces), and none as U+FFFD.
    struct Case {
        const char* Name;
        std::vector<std::u16string> Lines;
        std::vector<std::string> Pdftotext; // words pdftotext (with /ActualText) gives back
        std::string Mutool;                 // what mutool, which ignores /ActualText, gives
        std::string NotMutool;              // what it must not give
    };
    const std::vector<Case> cases{
        {"ZWNJ, then spaces",
         {u"\u05DE\u05D9\u200C\u05E9\u05D5\u05D3",
          u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD 2024."},
         {"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "2024"},
         "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",
         "\u200C"},
        {"spaces, then ZWNJ",
         {u"\u0633\u0644\u0627\u0645 \u062F\u0646\u06CC\u0627",
          u"\u0645\u06CC\u200C\u0634\u0648\u062F"},
         // One word, no gap (poppler gives the lam-alef ligature's letters reversed).
         {" \u062F\u0646\u06CC\u0627", "\u0645\u06CC\u0634\u0648\u062F"},
         "\u0645\u06CC\u0634\u0648\u062F",
         "\u200C"},
        {"Devanagari vowel sign in two clusters",
         {u"\u0924\u094D\u0930\u093F", u"\u0915\u093F"},
         {"\u0924\u094D\u0930\u093F", "\u0915\u093F"},
         "\u093F\u0915", // the vowel sign drawn before its consonant
         "\u0924\u094D\u0930\u093F\u0915"},
        {"Devanagari vowel-sign variants, reph and conjuncts",
         {u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0915\u093F\u0924\u093E\u092C "
          u"\u092A\u0922\u093C\u0924\u0947 \u0939\u0948\u0902\u0964",
          u"\u0915\u0943\u0937\u094D\u0923 \u0930\u094D\u0915 \u0930\u094D\u0915\u093F",
          u"\u0939\u093F\u0928\u094D\u0926\u0940 \u0926\u094D\u0935\u093E\u0930\u093E "
          u"\u0936\u094D\u0930\u0940\u092E\u093E\u0928\u094D"},
         {"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F", "\u0930\u094D\u0915\u093F",
          "\u0936\u094D\u0930\u0940\u092E\u093E\u0928\u094D"},
         "\u093F\u0924\u094D\u0930", // the variant of the vowel sign stands for it
         ""},
        {"Thai marks in forms of their own",
         {u"\u0E1B\u0E31\u0E49\u0E19 \u0E1B\u0E49\u0E32 \u0E1D\u0E31\u0E48\u0E07",
          u"\u0E0D\u0E35\u0E48\u0E1B\u0E38\u0E48\u0E19 \u0E19\u0E49\u0E33 \u0E1C\u0E39\u0E49"},
         {"\u0E1B\u0E31\u0E49\u0E19", "\u0E0D\u0E35\u0E48\u0E1B\u0E38\u0E48\u0E19",
          "\u0E19\u0E49\u0E33"},
         "\u0E1B\u0E49\u0E32", // uni0E49.small and the rest each their own character
         ""},
        {"Tamil two-part vowel signs",
         {u"\u0B95\u0BCA \u0B95\u0BCB \u0B95\u0BCC",
          u"\u0B95\u0BCA\u0BA3\u0BCD\u0B9F\u0BC1 \u0BAA\u0BCB\u0BA9\u0BBE\u0BB0\u0BCD"},
         {"\u0B95\u0BCA", "\u0B95\u0BCC", "\u0BAA\u0BCB\u0BA9\u0BBE\u0BB0\u0BCD"},
         "\u0BC6\u0B95\u0BBE", // each half its piece of the vowel sign
         ""},
    };
    const std::regex glyphRe(
        R"re(<g unicode="([^"]*)" glyph="([^"]+)" x="[-\d.e]+" y="[-\d.e]+" adv="([-\d.e]+)")re");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write([&](TzkPDFEngine& e) {
            e.Font().Size = 30;
            for (std::size_t i = 0; i < c.Lines.size(); ++i) {
                e.TextOut(50, 50 + 60 * static_cast<int>(i), c.Lines[i]);
            }
        });
        const std::string text = PdfToText();
        for (const auto& word : c.Pdftotext) {
            EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
        }
        const auto r = test::Run({"mutool", "draw", "-F", "txt", Path()});
        ASSERT_EQ(r.ExitCode, 0) << r.Errors;
        EXPECT_NE(r.Output.find(c.Mutool), std::string::npos) << r.Output;
        if (!c.NotMutool.empty()) {
            EXPECT_EQ(r.Output.find(c.NotMutool), std::string::npos) << r.Output;
        }
        std::u16string source;
        for (const auto& line : c.Lines) {
            source += line;
        }
        EXPECT_FALSE(HasForeignCharacters(r.Output, WithPieces(source))) << r.Output;
        // A ZWNJ draws nothing (no space glyph without advance); a space has its advance.
        const auto trace = test::Run({"mutool", "trace", Path()});
        std::ptrdiff_t spaces = 0, withoutAdvance = 0;
        for (std::sregex_iterator it(trace.Output.begin(), trace.Output.end(), glyphRe), end;
             it != end; ++it) {
            spaces += (*it)[2] == "space";
            withoutAdvance += (*it)[2] == "space" && std::stod((*it)[3]) == 0;
        }
        EXPECT_EQ(withoutAdvance, 0) << trace.Output;
        std::ptrdiff_t sourceSpaces = 0;
        for (const auto& line : c.Lines) {
            sourceSpaces += std::count(line.begin(), line.end(), u' ');
        }
        EXPECT_EQ(spaces, sourceSpaces) << trace.Output;
    }
}

// Invisible text (render mode 3), as a scan's text layer: readers extract it where it is,
// nothing of it is painted (not even its underline), and horizontal scaling stretches it.
TEST_F(PdfText, InvisibleTextExtractsWhereItIsAndPaintsNothing) {
    const std::u16string text = u"Gr\u00FC\u00DFe 12 \u20AC Stra\u00DFe";
    const auto span = [](const std::vector<TWord>& words) {
        return words.empty() ? 0.0 : words.back().XMax - words.front().XMin;
    };
    Write([&](TzkPDFEngine& e) {
        e.Font().Size = 20;
        e.TextOut(100, 100, text);
    });
    const std::vector<TWord> filled = Words();
    const std::string filledText = PdfToText();
    ASSERT_EQ(filled.size(), 4U);
    ASSERT_NE(filledText.find("Gr\u00FC\u00DFe 12 \u20AC Stra\u00DFe"), std::string::npos);
    struct Case {
        double Scaling;
        const char* Operator; ///< the Tz the text object carries, empty for none
    };
    for (const Case c : {Case{100, ""}, Case{150, "150.0000 Tz"}, Case{62.5, "62.5000 Tz"}}) {
        SCOPED_TRACE(c.Scaling);
        const std::string pdf = Write([&](TzkPDFEngine& e) {
            e.Font().Size = 20;
            e.Font().Style = TFontStyles(TFontStyle::fsUnderline);
            e.TextEffects().SetTextRenderMode(TzkTextRenderMode::trmInvisible);
            e.TextEffects().SetHorizontalScaling(c.Scaling);
            e.TextOut(100, 100, text);
        });
        EXPECT_EQ(Count(pdf, "BT\r\n3 Tr"), 1);
        EXPECT_EQ(Count(pdf, " Tz"), *c.Operator != 0 ? 1 : 0);
        if (*c.Operator != 0) {
            EXPECT_EQ(Count(pdf, c.Operator), 1);
        }
        EXPECT_EQ(Count(pdf, " l S"), 0); // no underline
        EXPECT_EQ(PdfToText(), filledText);
        const std::vector<TWord> words = Words();
        ASSERT_EQ(words.size(), filled.size());
        EXPECT_NEAR(words.front().XMin, filled.front().XMin, 0.5);
        EXPECT_NEAR(words.front().YMax, filled.front().YMax, 0.5);
        EXPECT_NEAR(span(words), span(filled) * c.Scaling / 100, span(filled) * 0.01);
        // Nothing painted: the page is white throughout.
        const RgbImage page = RenderPage(Path(), 1, 800, 600, Dir.Path().string());
        EXPECT_TRUE(std::all_of(page.Pixels.begin(), page.Pixels.end(),
                                [](std::uint8_t v) { return v == 255; }));
    }
}

// Scaling outside what readers take is brought into range; NaN is no scaling.
TEST(TextEffects, HorizontalScalingStaysInRange) {
    struct Case {
        double Given, Kept;
    };
    for (const Case c : {Case{100, 100}, Case{0.5, 1}, Case{-20, 1}, Case{5000, 1000},
                         Case{std::nan(""), 100}, Case{37.25, 37.25}}) {
        SCOPED_TRACE(c.Given);
        TzkTextEffects effects;
        effects.SetHorizontalScaling(c.Given);
        EXPECT_EQ(effects.HorizontalScaling(), c.Kept);
        TzkTextEffects copy;
        copy.Assign(effects);
        EXPECT_EQ(copy, effects);
    }
}

} // namespace
} // namespace pressglint::test
