// Metafiles and rich text through the engine's public API: a bar chart drawn on a metafile
// canvas, saved as an EMF file and read back, played into a page three ways (stretched into a
// rectangle of the page's drawing surface, at a point, and at its own size), then an RTF
// document laid out over two pages.
//
//   metafile <output.pdf> [--pdfa]       (also writes <output.pdf>.emf and <output.pdf>.rtf)

#include "platform/graphics/Metafile.h"
#include "ExampleMain.h"
#include "engine/zkRichText.h"
#include "pdf/zkPDFEng.h"
#include "platform/text/FontService.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

/// The advances of `text` in `font`, for the spacing array of a text record.
std::vector<std::int32_t> Advances(const TFont& font, const std::u16string& text) {
    const HFONT handle = GetFontHandle(font);
    std::vector<std::int32_t> dx;
    for (char16_t c : text) {
        dx.push_back(handle->CharAdvancePixels(c));
    }
    return dx;
}

void Label(TMetafileCanvas& c, int x, int y, const std::u16string& text, std::uint32_t align) {
    c.SetTextAlign(align);
    c.ExtTextOut(x, y, 0, nullptr, text, Advances(c.Font(), text));
}

/// A 400 x 300 bar chart with a title, axes, a grid, bars and labels.
void DrawChart(TMetafile& chart) {
    chart.SetWidth(400);
    chart.SetHeight(300);
    TMetafileCanvas c(chart);
    c.SetBkMode(TBkMode::bkTransparent);
    c.Pen().Style = TPenStyle::psClear;
    c.Brush().Color = RGB(245, 245, 250);
    c.Rectangle(0, 0, 400, 300);
    c.Font().Name = u"Arial";
    c.Font().Size = 14;
    c.Font().Style = static_cast<TFontStyles>(TFontStyle::fsBold);
    c.Font().Color = clNavy;
    Label(c, 200, 12, u"Sales by quarter", 6 /* centre, top */);
    c.Font().Size = 9;
    c.Font().Style = 0;
    c.Font().Color = clBlack;
    c.Pen().Style = TPenStyle::psDot;
    c.Pen().Color = clGray;
    for (int v = 0; v <= 100; v += 25) {
        const int y = 260 - 2 * v;
        c.MoveTo(50, y);
        c.LineTo(380, y);
        Label(c, 44, y - 6, std::u16string(u"") + static_cast<char16_t>(u'0' + v / 25) + u"k",
              2 /* right */);
    }
    const int values[] = {45, 80, 62, 95};
    const TColor colors[] = {RGB(70, 130, 180), RGB(220, 120, 60), RGB(90, 170, 90),
                             RGB(160, 90, 170)};
    c.Pen().Style = TPenStyle::psSolid;
    c.Pen().Color = clBlack;
    for (int i = 0; i < 4; ++i) {
        const int x = 70 + i * 78;
        c.Brush().Color = colors[i];
        c.Rectangle(x, 260 - 2 * values[i], x + 50, 260);
        Label(c, x + 25, 266, u"Q" + std::u16string(1, static_cast<char16_t>(u'1' + i)), 6);
    }
    c.Pen().Width = 2;
    const TPoint axes[] = {{50, 50}, {50, 260}, {385, 260}};
    c.Polyline(axes);
    // A trend line as a curve, clipped to the plot area.
    c.SaveDC();
    c.IntersectClipRect(Rect(50, 50, 385, 260));
    c.Pen().Color = clRed;
    const TPoint trend[] = {{70, 200}, {150, 120}, {230, 160}, {330, 60}};
    c.PolyBezier(trend);
    c.RestoreDC(-1);
}

const char* const kRtf =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}})"
    R"({\colortbl ;\red200\green30\blue30;\red30\green90\blue160;})"
    R"({\info{\title Rich text}}\pard\qc\sa240\f0\fs36\b Rich text in a PDF\b0\par)"
    R"(\pard\qj\fi360\sa120\f1\fs24 This paragraph is set in {\i Times New Roman}, justified, )"
    R"(with a first-line indent. It has {\b bold}, {\i italic}, {\ul underlined} and )"
    R"({\strike struck-out} words, and {\cf1 red} and {\cf2 blue} ones. Caf\'e9, )"
    R"(\u8364? and \u955? come from escapes.\par)"
    R"(\pard\li720\ri720\sa120\f0\fs20 An indented paragraph in a smaller Arial: the engine )"
    R"(wraps its words to the width that is left between the indents.\par)"
    R"(\pard\qr\f0\fs20 Right-aligned.\par)"
    R"(\page\pard\f0\fs28\cf2 Page two\cf0\par)"
    R"(\pard\f1\fs24 The page break moved this part to the next page.\par})";

} // namespace

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    return examples::RunOutputExample(argc, argv, "metafile", [&](const std::string& output) {
        // The chart goes through a file and back, as a drawing from another program would.
        {
            TMetafile drawn;
            DrawChart(drawn);
            drawn.SaveToFile(output + ".emf");
        }
        TMetafile chart;
        chart.LoadFromFile(output + ".emf");
        {
            std::ofstream rtf(output + ".rtf", std::ios::binary);
            rtf << kRtf;
        }

        TzkPDFEngine engine;
        engine.SetFileName(output);
        engine.PDFPreferences().SetConformance(conformance);
        engine.SetMeasurementUnit(TzkUnitType::muMM);
        engine.Preferences().SetShowSetupDialog(false);
        engine.Preferences().SetOpenAfterCreate(false);
        engine.Page().SetPaperSize(TzkPaperSize::A4);
        engine.DocInfo().SetTitle(u"Metafile and rich-text example");
        engine.BeginDoc();
        engine.PlayMetafile(TzkRect{0, 0, 160, 120}, chart); // stretched, on the surface
        engine.PlayMetafile(0, 130, chart);                  // at its own size
        engine.PlayMetafile(TzkRect{110, 130, 170, 175}, chart);
        engine.NewPage();
        engine.ExportRichText(output + ".rtf", 0, 0, 170, 240, 0, -1, clWhite);
        engine.EndDoc();
        std::printf("%s\n", engine.FileName().c_str());
        return 0;
    });
}
