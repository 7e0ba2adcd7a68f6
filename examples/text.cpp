// Writes text of every kind through the engine's public API: positioned, rotated, vertical
// and clipped text, text boxes, markup, justified paragraphs that continue over pages,
// placeholders and hyperlinks, in Latin, Greek, Cyrillic, Hebrew, Arabic, Devanagari and
// Chinese, a right-to-left paragraph and text box, and characters that no installed face has,
// with the fonts embedded as subsets.
//
//   text <output.pdf> [--embed none|full|subset] [--exclude FONT] [--rc4 PASSWORD]
//        [--lines FILE] [--encrypt METHOD --user-password TEXT --owner-password TEXT
//        --allow LIST]
//
// --lines writes one line per positioned single-line item: its text (UTF-8), where the
// engine measured it (page, then left, top, right, bottom in PDF points from the page's
// bottom-left corner) and which of its ends the engine placed: "both" for text in the item's
// own font, "left" for text whose characters other fonts show (measured in the item's font,
// so only the start is where it was asked), "right" for right-to-left and right-aligned text.
// Fields are separated by tabs.

#include "ExampleMain.h"
#include "engine/zkTextItems.h"
#include "pdf/zkPDFEng.h"
#include "platform/text/FontService.h"
#include "platform/text/Unicode.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

constexpr double CPageWidth = 794; // A4 at 96 pixels an inch
constexpr double CPageHeight = 1123;

struct TOptions {
    std::string Output;
    TzkTTFontEmbedding Embed = TzkTTFontEmbedding::etfSubset;
    std::vector<std::u16string> Exclude;
    std::string Password;
    std::string LinesFile;
    TzkPDFEncryptionSettings Encryption; ///< the encryption options of ExampleMain.h
};

/// The engine's text is UTF-16; this program's is UTF-8.
std::u16string Wide(const std::string& utf8) {
    return Utf8ToUtf16Replacing(utf8);
}

/// Records where the engine measures a positioned line (for --lines).
class TLineLog {
public:
    explicit TLineLog(TzkPDFEngine& e) : FEngine(e) {}
    void Add(const std::string& utf8, double x, double y, const char* anchor = "both") {
        const bool rightEnd = std::strcmp(anchor, "right") == 0;
        const TSize size = GetTextExtentPoint32W(GetFontHandle(FEngine.Font()), Wide(utf8));
        const double left = rightEnd ? x - size.cx : x;
        const double k = 72.0 / 96;
        FLines += utf8 + "\t" + std::to_string(FEngine.CurrentPage()) + "\t" +
                  std::to_string(left * k) + "\t" + std::to_string((CPageHeight - y) * k) + "\t" +
                  std::to_string((left + size.cx) * k) + "\t" +
                  std::to_string((CPageHeight - y - size.cy) * k) + "\t" + anchor + "\n";
    }
    void Save(const std::string& path) const { std::ofstream(path, std::ios::binary) << FLines; }

private:
    TzkPDFEngine& FEngine;
    std::string FLines;
};

void SetFont(TzkPDFEngine& e, const char16_t* name, int size, TFontStyles style = 0,
             TColor color = clBlack) {
    e.Font().Name = name;
    e.Font().Size = size;
    e.Font().Style = style;
    e.Font().Color = color;
}

void Line(TzkPDFEngine& e, TLineLog& log, double x, double y, const std::string& utf8,
          const char* anchor = "both") {
    log.Add(utf8, x, y, anchor);
    e.TextOut(x, y, Wide(utf8));
}

void ScriptsPage(TzkPDFEngine& e, TLineLog& log) {
    e.Brush().Style = TBrushStyle::bsClear; // no background behind the text
    SetFont(e, u"Arial", 20, static_cast<TFontStyles>(TFontStyle::fsBold), clNavy);
    Line(e, log, 60, 50, "Text in seven scripts");
    SetFont(e, u"Arial", 14);
    Line(e, log, 60, 100,
         "Latin: The quick brown fox jumps over the lazy dog. Caf\xC3\xA9 na\xC3\xAFve");
    Line(e, log, 60, 130,
         "Greek: \xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89 "
         "\xCF\x84\xE1\xBD\xB4\xCE\xBD "
         "\xCF\x88\xCF\x85\xCF\x87\xCE\xBF\xCF\x86\xCE\xB8\xCF\x8C\xCF\x81\xCE\xB1");
    Line(e, log, 60, 160,
         "Cyrillic: \xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 "
         "\xD0\xB5\xD1\x89\xD1\x91 \xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 "
         "\xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85");
    Line(e, log, 60, 190,
         "Devanagari: \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
         "\xE0\xA4\xA6\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE",
         "left");
    Line(e, log, 60, 220, "Chinese: \xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", "left");

    // Right-to-left lines: the given X is the right end of the text.
    e.SetBiDiMode(TBiDiMode::bdRightToLeft);
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
    log.Add(hebrew, 734, 260, "right");
    e.TextOut(734, 260, Wide(hebrew));
    const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
                               "\xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85";
    log.Add(arabic, 734, 290, "right");
    e.TextOut(734, 290, Wide(arabic));
    e.SetBiDiMode(TBiDiMode::bdLeftToRight);

    // Right-aligned Latin: X is the right end too.
    e.SetTextAlignment(TzkHAlignment::haRight);
    log.Add("Right-aligned at the margin", 734, 330, "right");
    e.TextOut(734, 330, u"Right-aligned at the margin");
    e.SetTextAlignment(TzkHAlignment::haLeft);

    // Rotated, vertical and clipped text.
    e.SetTextRotation(30);
    e.TextOut(80, 640, u"Rotated by thirty degrees");
    e.SetTextRotation(90);
    e.TextOut(700, 640, u"Up the page");
    e.SetTextRotation(0);
    e.TextOutV(600, 380, Wide("\xE7\xAB\x96\xE6\x8E\x92\xE6\x96\x87\xE5\xAD\x97"), true);
    e.TextRect(zkRect(60, 380, 200, 400), 60, 380, u"Clipped: only the start of this line shows");

    // Markup: bold, italic, underline, strike-out in one line.
    SetFont(e, u"Times New Roman", 14);
    e.HTMLTextOut(60, 430,
                  u"Markup: <B>bold</B>, <I>italic</I>, <U>underlined</U> and <S>struck</S>.");

    // A shaded line and a hatched one, and superscript.
    SetFont(e, u"Arial", 14);
    e.Brush().Style = TBrushStyle::bsSolid;
    e.Brush().Color = RGB(255, 240, 160);
    Line(e, log, 60, 470, "Shaded background");
    e.Brush().Style = TBrushStyle::bsClear;
    TzkTextEffects effects;
    effects.SetTextRise(TzkTextRise::trSuperscript);
    e.SetTextEffects(effects);
    e.TextOut(240, 470, u"raised");
    e.SetTextEffects(TzkTextEffects{});

    // Hyperlinks and placeholders.
    Line(e, log, 60, 700,
         "Links: www.example.com, mail info@example.com or open C:\\docs\\readme.txt");
    e.TextOut(60, 1060, u"Page <%Pg#%> of <%PgCnt%>");
}

/// On the page where the long paragraph ends: a Hebrew paragraph, which reads right to left
/// because its first strong character does (the default BiDiMode), a Hebrew text box told to
/// read right to left, and a line with characters that no installed face has (Korean here):
/// they are drawn as their font's missing-glyph box and still extract as themselves.
void RightToLeftAndMissing(TzkPDFEngine& e) {
    SetFont(e, u"Arial", 14);
    e.TextFormatting().SetBeforeSpace(20);
    e.BeginPara();
    // "Hello world. This paragraph reads from right to left 2024."
    e.TextOut(
        Wide("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D. "
             "\xD7\x94\xD7\xA4\xD7\xA1\xD7\xA7\xD7\x94 \xD7\x94\xD7\x96\xD7\x90\xD7\xAA "
             "\xD7\xA0\xD7\xA7\xD7\xA8\xD7\x90\xD7\xAA \xD7\x9E\xD7\x99\xD7\x9E\xD7\x99\xD7\x9F "
             "\xD7\x9C\xD7\xA9\xD7\x9E\xD7\x90\xD7\x9C 2024."));
    e.EndPara();
    e.SetBiDiMode(TBiDiMode::bdRightToLeft);
    e.TextBox(zkRect(400, 200, 734, 300),
              Wide("\xD7\xAA\xD7\x99\xD7\x91\xD7\xAA \xD7\x98\xD7\xA7\xD7\xA1\xD7\x98 "
                   "\xD7\x91\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA, "
                   "\xD7\x9E\xD7\x99\xD7\x9E\xD7\x99\xD7\x9F "
                   "\xD7\x9C\xD7\xA9\xD7\x9E\xD7\x90\xD7\x9C."),
              TzkHAlignment::haLeft, TzkVAlignment::vaTop);
    e.SetBiDiMode(TBiDiMode::bdLeftToRight);
    e.TextOut(60, 340, Wide("No installed face has Korean: \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"));
}

void BoxesPage(TzkPDFEngine& e) {
    SetFont(e, u"Arial", 12);
    e.Frame().SetIsLeft(true);
    e.Frame().SetIsTop(true);
    e.Frame().SetIsRight(true);
    e.Frame().SetIsBottom(true);
    e.Brush().Style = TBrushStyle::bsClear;
    e.TextBox(zkRect(60, 60, 360, 200),
              u"A text box wraps its text to the width of the box, here centred in both "
              u"directions, with a frame on all four sides.",
              TzkHAlignment::haCenter, TzkVAlignment::vaCenter);
    e.TextBox(zkRect(400, 60, 734, 200),
              Wide("\xD0\xA2\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 \xD0\xB2 "
                   "\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBA\xD0\xB5, "
                   "\xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF \xCF\x83\xCE\xB5 "
                   "\xCF\x80\xCE\xBB\xCE\xB1\xCE\xaf\xCF\x83\xCE\xB9\xCE\xBF, "
                   "justified to both edges of the box."),
              TzkHAlignment::haJustify, TzkVAlignment::vaTop);

    // A justified paragraph long enough to continue on the next page.
    e.TextFormatting().SetAlignment(TzkHAlignment::haJustify);
    e.TextFormatting().SetBeforeSpace(240);
    e.BeginPara();
    std::u16string text;
    for (int i = 0; i < 45; ++i) {
        text += u"Paragraph text flows from line to line and from page to page; every line but "
                u"the last of the paragraph is stretched to both margins. ";
    }
    e.TextOut(text);
    e.EndPara();
    e.TextFormatting().SetAlignment(TzkHAlignment::haLeft);
    RightToLeftAndMissing(e);
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
    if (argc < 2) {
        return false;
    }
    o.Output = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--embed") {
            o.Embed = value == "none"   ? TzkTTFontEmbedding::etfNone
                      : value == "full" ? TzkTTFontEmbedding::etfFull
                                        : TzkTTFontEmbedding::etfSubset;
        } else if (key == "--exclude") {
            o.Exclude.push_back(Wide(value));
        } else if (key == "--rc4") {
            o.Password = value;
        } else if (key == "--lines") {
            o.LinesFile = value;
        } else if (!examples::EncryptionOption(key, value, o.Encryption)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: text <output.pdf> [--embed none|full|subset] "
                     "[--exclude FONT] [--rc4 PASSWORD] [--lines FILE] %s [--pdfa]\n",
                     examples::CEncryptionUsage);
        return 2;
    }
    std::string base = options.Output;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".pdf") == 0) {
        base.resize(base.size() - 4);
    }
    return examples::RunExample("text", [&] {
        TzkPDFEngine e;
        e.SetMeasurementUnit(TzkUnitType::muPixels);
        e.Preferences().SetShowSetupDialog(false);
        e.Preferences().SetOpenAfterCreate(false);
        e.Page().SetPaperSize(TzkPaperSize::Custom);
        e.Page().SetWidth(CPageWidth);
        e.Page().SetHeight(CPageHeight);
        e.SetFileName(base);
        e.PDFPreferences().SetConformance(conformance);
        e.PDFPreferences().SetEmbedTrueTypeFonts(options.Embed);
        e.SetFontEmbedExcludeList(options.Exclude);
        e.DocInfo().SetTitle(u"Text of every kind");
        e.Encryption().Assign(options.Encryption);
        if (!options.Password.empty()) {
            e.Encryption().SetEnabled(true);
            e.Encryption().SetUserPassword(options.Password);
        }
        TLineLog log(e);
        e.BeginDoc();
        ScriptsPage(e, log);
        e.NewPage();
        BoxesPage(e);
        e.EndDoc();
        if (!options.LinesFile.empty()) {
            log.Save(options.LinesFile);
        }
        return 0;
    });
}
