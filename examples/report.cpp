// Writes a report through the engine's public API: a header with the title, the date and
// "Page n of m", a footer and a watermark on every page, a paragraph, a long table with a
// title row, rows of text of varying length that wrap, a picture in some cells and zebra
// rows drawn through OnCellDraw, and a closing paragraph.
//
//   report <output.pdf> [--rows N] [--keep-pages] [--rc4 PASSWORD]
//
// Pages are output one by one unless --keep-pages keeps them to the end. Prints the number
// of pages the engine made ("pages: N").

#include "ExampleMain.h"
#include "pdf/zkPDFEng.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace pressglint;

namespace {

constexpr double CPageWidth = 794, CPageHeight = 1123; // A4 at 96 pixels per inch
constexpr double CMargin = 48;

struct TOptions {
    std::string Output;
    int Rows = 400;
    bool KeepPages = false;
    std::string Password;
};

std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::string Number(int v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", v);
    return text;
}

/// A description of 1 to 24 words, the same for a row every time; it ends with the row's
/// own mark so that its last line can be found.
std::u16string Description(int row) {
    static const char* const words[] = {"steel", "bracket", "with", "two",   "bolts", "painted",
                                        "grey",  "for",     "the",  "outer", "frame", "of",
                                        "a",     "shelf",   "long", "and",   "narrow"};
    unsigned state = static_cast<unsigned>(row) * 2654435761u + 17u;
    const int count = 1 + static_cast<int>((state >> 7) % 24);
    std::string text;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % (sizeof words / sizeof words[0])];
        text += ' ';
    }
    return Wide(text + "(end-" + Number(row) + ")");
}

/// A small picture: a coloured square with a dark border.
void Paint(TBitmap& bitmap, TColor colour) {
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool border = x < 2 || y < 2 || x > 21 || y > 21;
            bitmap.SetPixel(x, y, border ? RGB(40, 40, 40) : colour);
        }
    }
}

void SetFont(TzkPDFEngine& e, int size, TFontStyles style = 0, TColor color = clBlack) {
    e.Font().Name = u"Arial";
    e.Font().Size = size;
    e.Font().Style = style;
    e.Font().Color = color;
}

void Bands(TzkPDFEngine& e) {
    e.BeginHeader();
    SetFont(e, 14, static_cast<TFontStyles>(TFontStyle::fsBold), clNavy);
    e.TextOut(0, 8, u"Parts inventory report");
    SetFont(e, 10);
    e.TextOut(0, 32, u"Printed <%ShortDate%>");
    e.SetTextAlignment(TzkHAlignment::haRight);
    e.TextOut(CPageWidth - 2 * CMargin - 1, 32, u"Page <%Pg#%> of <%PgCnt%>");
    e.SetTextAlignment(TzkHAlignment::haLeft);
    e.EndHeader();

    e.BeginFooter();
    SetFont(e, 8, 0, clGray);
    e.TextOut(0, 12, u"Pressglint examples - inventory of the workshop");
    e.EndFooter();

    e.BeginWaterMark();
    SetFont(e, 60, static_cast<TFontStyles>(TFontStyle::fsBold), RGB(235, 235, 235));
    e.SetTextRotation(45);
    e.TextOut(160, 760, u"DRAFT COPY");
    e.SetTextRotation(0);
    e.EndWaterMark();
}

void Paragraph(TzkPDFEngine& e, const std::u16string& text) {
    SetFont(e, 11);
    e.BeginPara();
    e.TextOut(text);
    e.EndPara();
}

void Table(TzkPDFEngine& e, int rows) {
    TzkTableSettings settings;
    settings.SetColumnWidth(100);
    settings.SetRowHeight(20);
    settings.SetTitleHeight(24);
    settings.SetInternalMargin(zkRect(4, 3, 4, 3));
    settings.SetEnableTitle(true);
    e.SetTableSettings(settings);
    e.OnCellDraw = [](TzkCustomDocumentEngine&, int row, TzkHAlignment&, TzkFrame& frame,
                      TFont& font, TBrush& brush, TPen& pen, int) {
        frame.SetIsLeft(true);
        frame.SetIsTop(true);
        frame.SetIsRight(true);
        frame.SetIsBottom(true);
        pen.Color = RGB(150, 150, 150);
        brush.Style = row % 2 == 0 ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
        if (row < 0) {
            brush.Style = TBrushStyle::bsSolid;
            font.Style = static_cast<TFontStyles>(TFontStyle::fsBold);
            font.Color = clWhite;
            brush.Color = RGB(40, 70, 120);
        } else {
            brush.Color = RGB(232, 238, 247); // zebra rows; the others show the watermark
        }
    };

    SetFont(e, 10);
    e.Brush().Style = TBrushStyle::bsClear;
    const double top = e.CurrentOffsetY() / e.NativeConversionFactor() + 12;
    std::vector<TzkColumn>* columns = e.BeginTable(0, top, 4);
    if (columns == nullptr) {
        throw std::runtime_error("the table could not be opened");
    }
    const char16_t* titles[] = {u"Item", u"Description", u"Picture", u"Amount"};
    const double widths[] = {90, 420, 80, 100};
    for (std::size_t i = 0; i < columns->size(); ++i) {
        (*columns)[i].SetTitle(titles[i]);
        (*columns)[i].SetWidth(widths[i]);
    }
    (*columns)[3].SetAlignment(TzkHAlignment::haRight);
    TBitmap red(24, 24), green(24, 24);
    Paint(red, RGB(200, 60, 50));
    Paint(green, RGB(60, 160, 80));
    for (int r = 0; r < rows; ++r) {
        e.NewRow();
        e.TextOut(0, Wide("ITEM-" + Number(r)));
        e.TextOut(1, Description(r));
        if (r % 7 == 3) {
            e.DrawImage(2, 24, 24, r % 2 == 0 ? red : green);
        }
        e.TextOut(3, Wide(std::to_string((r * 37) % 1000) + "." + std::to_string(r % 10) + "0"));
    }
    e.EndTable();
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
    if (argc < 2) {
        return false;
    }
    o.Output = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--keep-pages") {
            o.KeepPages = true;
        } else if (key == "--rows" && i + 1 < argc) {
            char* end = nullptr;
            const long rows = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || rows < 1 || rows > 1000000) {
                return false;
            }
            o.Rows = static_cast<int>(rows);
        } else if (key == "--rc4" && i + 1 < argc) {
            o.Password = argv[++i];
        } else {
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
        std::fprintf(
            stderr,
            "usage: report <output.pdf> [--rows N] [--keep-pages] [--rc4 PASSWORD] [--pdfa]\n");
        return 2;
    }
    return examples::RunExample("report", [&] {
        TzkPDFEngine e;
        e.SetMeasurementUnit(TzkUnitType::muPixels);
        e.Preferences().SetShowSetupDialog(false);
        e.Preferences().SetOpenAfterCreate(false);
        e.Preferences().SetProcessAfterEachPage(!options.KeepPages);
        // The pictures are not drawn again by index: each is freed with its page instead of
        // being kept to the end of the document (memory stays flat however long the table).
        e.Preferences().SetUseImagesAsResources(false);
        e.Page().SetPaperSize(TzkPaperSize::Custom);
        e.Page().SetWidth(CPageWidth);
        e.Page().SetHeight(CPageHeight);
        e.Page().SetLeftMargin(CMargin);
        e.Page().SetRightMargin(CMargin);
        e.Page().SetTopMargin(CMargin);
        e.Page().SetBottomMargin(CMargin);
        e.Page().SetHeaderHeight(56);
        e.Page().SetFooterHeight(32);
        e.SetFileName(options.Output); // ".pdf" is added unless the name ends with it
        e.PDFPreferences().SetConformance(conformance);
        e.DocInfo().SetTitle(u"Parts inventory report");
        if (!options.Password.empty()) {
            e.Encryption().SetEnabled(true);
            e.Encryption().SetUserPassword(options.Password);
        }
        int pages = 0;
        e.OnBeforeEndDoc = [&pages](TzkCustomDocumentEngine& sender) {
            pages = sender.PageCount();
        };
        e.BeginDoc();
        Bands(e);
        Paragraph(e, u"This report lists the parts held in the workshop's store, one row a "
                     u"part: its item number, a description, a picture where one is on file "
                     u"and the amount in stock. The table goes on over as many pages as it "
                     u"needs; its title row heads its first page.");
        Table(e, options.Rows);
        Paragraph(e, u"Closing remarks: the amounts were counted at the end of the month. "
                     u"Parts without a picture have not been photographed yet.");
        e.EndDoc();
        std::printf("pages: %d\n", pages);
        return 0;
    });
}
