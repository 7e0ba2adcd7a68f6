// Writes one page for each kind of annotation (note, free text, link, line, square, circle,
// polygon, poly-line, stamp, text markup, caret, ink, file attachment), with links between
// the pages and to a web address, a file attachment, and open and close actions on the
// pages.
//
//   annotations <output.pdf> [file to attach] [--encrypt METHOD --user-password TEXT
//               --owner-password TEXT --allow LIST] [--pdfa]
//
// Without a file to attach, the example attaches a small text file it writes beside the
// output. The encryption options are those of ExampleMain.h. With --pdfa it writes PDF/A-1b,
// leaving out what PDF/A-1 has not (see KindPage).

#include "ExampleMain.h"
#include "pdf/zkPDFEng.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

using namespace pressglint;

namespace {

// Writes a 14-page PDF in which page 1 is a list of links and each later page shows one kind of
// annotation. The loop in main starts each page, attaches its open and close actions, then passes
// page 1 to ContentsPage and the others to KindPage. Both build their items with Annot, fill in
// what is particular to the kind, and hand them to the engine with std::move, so an item must be
// complete before it is added. CPages drives both main's loop and the contents list, and has to
// agree with the cases in KindPage.
constexpr int CPages = 14;

/// An annotation of kind T with its rectangle and texts.
template <typename T>
std::unique_ptr<T> Annot(double l, double t, double r, double b, const std::u16string& contents) {
    // T needs a default constructor and these five members. The values are starting points that
    // callers may replace before adding the item, as the highlight on page 11 does with
    // BorderColor.
    auto a = std::make_unique<T>();
    a->Rect = zkRect(l, t, r, b);
    a->Contents = contents;
    a->Title = u"Pressglint";
    a->Subject = u"Example";
    a->BorderColor = clRed;
    return a;
}

// The target rectangle covers the 800 x 1000 page that main sets up, so a change of page size
// there has to be repeated here.
std::unique_ptr<TzkAnnotGoToAction> GoTo(int page, TzkGoToOptions options) {
    auto go = std::make_unique<TzkAnnotGoToAction>();
    go->Page = page;
    go->Options = options;
    go->Rect = zkRect(0, 0, 800, 1000);
    return go;
}

/// Page 1: a table of contents of links, one a page, and a link to a web address.
void ContentsPage(TzkPDFEngine& e) {
    // Starts at 2 because page 1 is the contents itself, which gives 13 links.
    for (int page = 2; page <= CPages; ++page) {
        // Rows are 40 high with a gap of 10: page 2 sits at 40 to 80 and page 14 at 640 to 680,
        // well inside the page height of 1000.
        const double top = 40 + (page - 2) * 50;
        e.Rectangle(40, top, 400, top + 40, false);
        auto link = Annot<TzkPDFLinkAnnot>(40, top, 400, top + 40, u"");
        link->BorderWidth = 1;
        link->Action = GoTo(page, TzkGoToOptions::goFit);
        e.AddAnnotItem(std::move(link));
    }
    auto web = Annot<TzkPDFLinkAnnot>(440, 40, 760, 80, u"");
    web->Action = std::make_unique<TzkAnnotLinkAction>("https://example.org/pressglint");
    web->HighlightMode = TzkAnnotHighlightMode::hmInvertBorder;
    e.AddAnnotItem(std::move(web));
}

/// The annotation of page `page`. PDF/A-1 has no polygons, poly-lines and carets (annotation
/// types of later PDF versions), no embedded files and no JavaScript: an `archival` page says
/// what it leaves out instead.
void KindPage(TzkPDFEngine& e, int page, const std::string& attachment, bool archival) {
    int kind = page;
    if (archival && (page == 8 || page == 9 || page == 12 || page == 14)) {
        e.TextOut(100, 100,
                  u"Left out of PDF/A-1b: a polygon, poly-line, caret or file attachment");
        kind = 0;
    }
    switch (kind) {
    case 2: {
        auto a = Annot<TzkPDFTextAnnot>(100, 100, 130, 130, u"A note (Ελληνικά, 日本語)");
        a->Name = TzkTextNote::tnComment;
        a->Open = true;
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 3: {
        auto a = Annot<TzkPDFFreeTextAnnot>(100, 100, 500, 160, u"Free text, centred: Grüße");
        a->TextFont.Size = 14;
        a->TextColor = clBlue;
        a->TextAlign = TzkAlign::taCenter;
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 4: {
        auto a = Annot<TzkPDFLinkAnnot>(100, 100, 400, 140, u"");
        a->BorderWidth = 2;
        a->Action = std::make_unique<TzkAnnotNamedAction>(TzkActionName::anFirstPage);
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 5: {
        auto a = Annot<TzkPDFLineAnnot>(100, 100, 500, 300, u"A line");
        a->Line = TzkLine{100, 100, 500, 300};
        a->BorderWidth = 3;
        a->EndStyle = TzkLineStyle::lsClosedArrow;
        a->InteriorColor = clRed;
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 6:
    case 7: {
        std::unique_ptr<TzkPDFSquareCircleAnnot> a;
        if (page == 6) {
            a = Annot<TzkPDFSquareAnnot>(100, 100, 500, 300, u"A square");
        } else {
            a = Annot<TzkPDFCircleAnnot>(100, 100, 500, 300, u"A circle");
        }
        a->BorderWidth = 4;
        a->InteriorColor = clYellow;
        a->BorderStyle = TzkBorderStyle::brDashed;
        a->BorderPattern = "6 3";
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 8:
    case 9: {
        std::unique_ptr<TzkPDFPolygonAnnot> a;
        if (page == 8) {
            a = Annot<TzkPDFPolygonAnnot>(100, 100, 500, 400, u"A polygon");
        } else {
            auto p = Annot<TzkPDFPolylineAnnot>(100, 100, 500, 400, u"A poly-line");
            p->EndStyle = TzkLineStyle::lsOpenArrow;
            a = std::move(p);
        }
        a->Vertices = {{100, 400}, {300, 100}, {500, 400}, {300, 300}};
        a->BorderWidth = 2;
        a->InteriorColor = clAqua;
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 10: {
        auto a = Annot<TzkPDFStampAnnot>(100, 100, 400, 200, u"A stamp");
        a->StampType = TzkStampType::stApproved;
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 11: {
        // A highlighted rectangle drawn underneath, as if it were a line of text.
        e.Brush().Color = clSilver;
        e.Rectangle(100, 100, 500, 130, true);
        auto a = Annot<TzkPDFTextMarkupAnnot>(100, 100, 500, 130, u"A highlight");
        a->QuadPoints = {{100, 100}, {500, 100}, {100, 130}, {500, 130}};
        a->BorderColor = clYellow;
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 12: {
        auto a = Annot<TzkPDFCaretAnnot>(100, 100, 130, 130, u"A caret");
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 13: {
        auto a = Annot<TzkPDFInkAnnot>(100, 100, 500, 300, u"Ink");
        a->InkPoints = {{100, 300}, {200, 100}, {300, 300}, {400, 100}, {500, 300}};
        a->Brush = std::make_unique<TzkAnnotBrush>(3, TzkAnnotBrushStyle::absSolid);
        e.AddAnnotItem(std::move(a));
        break;
    }
    case 14: {
        auto a = Annot<TzkPDFFileAttachmentAnnot>(100, 100, 130, 130, u"An attached file");
        a->AttachedFileName = attachment;
        a->FileAttachmentIcon = TzkFileAttachmentIcon::faPaperclip;
        e.AddAnnotItem(std::move(a));
        break;
    }
    default:
        break;
    }
    // Back to the contents, as a link with a JavaScript action beside it.
    auto back = Annot<TzkPDFLinkAnnot>(40, 900, 300, 940, u"");
    back->Action = GoTo(1, TzkGoToOptions::goDefault);
    e.AddAnnotItem(std::move(back));
    if (archival) {
        return;
    }
    auto script = Annot<TzkPDFLinkAnnot>(340, 900, 600, 940, u"");
    script->Action = std::make_unique<TzkAnnotJSAction>(
        u"app.alert('Seite " + std::u16string(1, u'0' + page % 10) + u" – grüß dich');");
    e.AddAnnotItem(std::move(script));
}

} // namespace

int main(int argc, char** argv) {
    const TzkPDFConformance conformance = examples::TakeConformanceOption(argc, argv);
    // The file to attach, when given, comes before the encryption options.
    const bool attachmentGiven = argc > 2 && std::string_view(argv[2]).substr(0, 2) != "--";
    TzkPDFEncryptionSettings encryption;
    if (argc < 2 || !examples::EncryptionOptions(attachmentGiven ? 3 : 2, argc, argv, encryption)) {
        std::fprintf(stderr, "usage: annotations <output.pdf> [file to attach] %s [--pdfa]\n",
                     examples::CEncryptionUsage);
        return 2;
    }
    return examples::RunExample("annotations", [&] {
        const std::string output = argv[1];
        std::string attachment = attachmentGiven ? argv[2] : output + ".txt";
        if (!attachmentGiven) {
            std::ofstream(attachment, std::ios::binary) << "Attached by the annotations example.\n";
        } else if (!std::ifstream(attachment, std::ios::binary)) {
            // The engine leaves out an attachment it cannot read: say so before writing
            // anything, rather than write a document without it.
            throw std::runtime_error("cannot read the file to attach: " + attachment);
        }
        TzkPDFEngine e;
        e.Encryption().Assign(encryption);
        e.SetMeasurementUnit(TzkUnitType::muPixels);
        e.Preferences().SetShowSetupDialog(false);
        e.Preferences().SetOpenAfterCreate(false);
        e.Preferences().SetProcessAfterEachPage(true);
        e.Page().SetPaperSize(TzkPaperSize::Custom);
        e.Page().SetWidth(800);
        e.Page().SetHeight(1000);
        e.SetFileName(output);
        e.PDFPreferences().SetConformance(conformance);
        e.BeginDoc();
        for (int page = 1; page <= CPages; ++page) {
            if (page > 1) {
                e.NewPage();
            }
            // Each page says so when it opens and when it closes.
            auto actions = std::make_unique<TzkPageEventAction>();
            actions->PageNo = page;
            if (conformance == TzkPDFConformance::pcNone) {
                actions->OpenAction = std::make_unique<TzkAnnotJSAction>(
                    u"console.println('open " + std::u16string(1, u'0' + page % 10) + u"');");
            }
            actions->CloseAction = std::make_unique<TzkAnnotNamedAction>(TzkActionName::anNextPage);
            e.AddPageEventAction(std::move(actions));
            if (page == 1) {
                ContentsPage(e);
            } else {
                KindPage(e, page, attachment, conformance != TzkPDFConformance::pcNone);
            }
        }
        e.EndDoc();
        return 0;
    });
}
