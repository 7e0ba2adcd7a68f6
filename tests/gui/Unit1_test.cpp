// TForm1 on Qt's offscreen platform: its texts and layout, both browse buttons, successful
// and failing conversions; drops, the list, cancelling, the keys. Dialogs and message boxes
// are answered by the test.
#include "app/gui/Unit1.h"

#include "ImageFixtures.h"
#include "app/Conversion.h"
#include "app/Inputs.h"
#include "platform/os/LocalTime.h"
#include "platform/os/Shell.h"
#include "support/PdfProbe.h"
#include "support/TestSupport.h"
#include "support/TiffWriter.h"

#include <QApplication>
#include <QMimeData>
#include <QRect>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

namespace pressglint::test {
namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // No window ever reaches a screen, also when the suite is run outside CTest.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        FApp = std::make_unique<QApplication>(FArgc, FArgv);
        // The window's remembered choices go to a directory of the suite's own.
        FSettings = std::make_unique<TempDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(FSettings->Path().string()));
    }
    void TearDown() override {
        FApp.reset();
        FSettings.reset();
    }

private:
    std::unique_ptr<TempDir> FSettings;
    int FArgc = 1;
    char FName[10] = "gui_tests";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] const auto* const gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDocumentOpener(
            [this](const std::string& path, const std::string&) { FOpened.push_back(path); });
        FForm.ShowMessage = [this](const QString& text) { FMessages.push_back(text); };
        FForm.ExecuteDialog = [](QFileDialog&) -> bool {
            ADD_FAILURE() << "unexpected dialog";
            return false;
        };
        QObject::connect(FForm.PB, &QProgressBar::valueChanged, [this](int value) {
            FBar.push_back({value, FForm.PB->maximum(), !FForm.PB->isHidden()});
        });
    }
    void TearDown() override {
        SetDocumentOpener([](const std::string&, const std::string&) {});
    }
    struct BarState {
        int Value, Maximum;
        bool Shown;
        bool operator==(const BarState&) const = default;
    };
    TempDir FDir;
    TForm1 FForm;
    std::vector<std::string> FOpened;
    std::vector<QString> FMessages;
    std::vector<BarState> FBar;
};

TEST_F(FormTest, TextsLayoutAndTabOrder) {
    EXPECT_EQ(FForm.windowTitle(), "TIFF -> PDF Konverter");
    EXPECT_EQ(FForm.size(), QSize(323, 118));
    EXPECT_EQ(FForm.font().family(), "Tahoma");
    EXPECT_EQ(FForm.font().pixelSize(), 11);
    const struct {
        QWidget* Widget;
        QRect Geometry;
    } layout[] = {
        {FForm.Label1, {8, 11, 34, 13}},    {FForm.Label2, {8, 40, 20, 13}},
        {FForm.Button1, {48, 62, 267, 27}}, {FForm.EFrom, {48, 8, 236, 21}},
        {FForm.Button2, {290, 6, 25, 25}},  {FForm.ETo, {48, 35, 236, 21}},
        {FForm.Button3, {290, 33, 25, 25}}, {FForm.PB, {8, 95, 307, 17}},
    };
    for (const auto& l : layout) {
        const QRect g = l.Widget->geometry();
        const bool label = l.Widget == FForm.Label1 || l.Widget == FForm.Label2;
        if (label) {
            // Labels grow to their text when the font is wider than Tahoma.
            EXPECT_EQ(g.topLeft(), l.Geometry.topLeft());
            EXPECT_EQ(g.height(), l.Geometry.height());
            EXPECT_GE(g.width(), l.Geometry.width());
            EXPECT_GE(g.width(), l.Widget->sizeHint().width());
            EXPECT_LT(g.right(), FForm.EFrom->x());
        } else {
            EXPECT_EQ(g, l.Geometry) << l.Widget->metaObject()->className();
        }
        EXPECT_EQ(l.Widget->parentWidget(), &FForm);
    }
    EXPECT_EQ(FForm.Label1->text(), "Quelle:");
    EXPECT_EQ(FForm.Label2->text(), "Ziel:");
    EXPECT_EQ(FForm.Button1->text(), "Konvertieren");
    EXPECT_EQ(FForm.Button2->text(), "...");
    EXPECT_EQ(FForm.Button3->text(), "...");
    EXPECT_TRUE(FForm.EFrom->text().isEmpty());
    EXPECT_TRUE(FForm.ETo->text().isEmpty());
    EXPECT_TRUE(FForm.PB->isHidden());

    const QWidget* order[] = {FForm.Button1, FForm.EFrom, FForm.Button2, FForm.ETo, FForm.Button3};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(order[i]->nextInFocusChain(), order[i + 1]) << i;
    }
    FForm.show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), FForm.Button1);
    FForm.hide();

    // The TIFF filter, and one for every kind the converter reads, chosen at first.
    const QString images = "TIFF, JPEG, PNG, BMP (*.tif *.tiff *.jpg *.jpeg *.jpe *.jfif *.png "
                           "*.bmp *.dib)";
    EXPECT_EQ(FForm.OpenDialog1->nameFilters(), (QStringList{"Multi-Page-TIFF (*.tiff)", images}));
    EXPECT_EQ(FForm.OpenDialog1->selectedNameFilter(), images);
    EXPECT_EQ(FForm.OpenDialog1->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(FForm.OpenDialog2->nameFilters(), QStringList{"PDF (*.pdf)"});
    EXPECT_EQ(FForm.OpenDialog2->fileMode(), QFileDialog::AnyFile);
}

TEST_F(FormTest, BrowseButtonsTakeAcceptedNamesAndKeepTextOnCancel) {
    const QString tiff = QString::fromStdString(FDir.File("scan.tiff"));
    WriteFileText(tiff.toStdString(), "");
    const QString fresh = QString::fromStdString(FDir.File("new.pdf")); // does not exist yet
    const struct {
        QPushButton* Button;
        QLineEdit* Edit;
        QFileDialog* Dialog;
        QString Chosen;
    } cases[] = {{FForm.Button2, FForm.EFrom, FForm.OpenDialog1, tiff},
                 {FForm.Button3, FForm.ETo, FForm.OpenDialog2, fresh}};
    for (const auto& c : cases) {
        QFileDialog* shown = nullptr;
        bool accept = false;
        FForm.ExecuteDialog = [&](QFileDialog& dialog) {
            shown = &dialog;
            dialog.selectFile(c.Chosen);
            return accept;
        };
        // Cancel before anything was chosen keeps the (empty) text.
        c.Button->click();
        EXPECT_EQ(shown, c.Dialog);
        EXPECT_EQ(c.Edit->text(), "");
        accept = true;
        c.Button->click();
        EXPECT_EQ(c.Edit->text(), c.Chosen);
        // Cancel after typing by hand keeps what was typed.
        c.Edit->setText("typed by hand");
        accept = false;
        c.Button->click();
        EXPECT_EQ(c.Edit->text(), "typed by hand");
    }
    EXPECT_TRUE(FMessages.empty());
}

TEST_F(FormTest, ConversionWritesThePdfAdvancesTheBarAndOpensIt) {
    const std::string in = FDir.File("in.tiff");
    MakeTiff(
        in, {{.Width = 80, .Height = 40}, {.Width = 40, .Height = 120}, {.Width = 8, .Height = 8}});
    FForm.EFrom->setText(QString::fromStdString(in));
    // A name ending in .pdf in any case is kept.
    FForm.ETo->setText(QString::fromStdString(FDir.File("out.PDF")));
    const std::string out = FDir.File("out.PDF");
    FForm.show();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        FBar.clear();
        FForm.Button1->click();
        EXPECT_TRUE(FMessages.empty()) << FMessages.front().toStdString();
        EXPECT_TRUE(FForm.PB->isHidden());
        // The bar steps once per frame while shown; a second run starts again from 0.
        std::vector<BarState> steps;
        std::copy_if(FBar.begin(), FBar.end(), std::back_inserter(steps),
                     [](const BarState& b) { return b.Value > 0; });
        EXPECT_EQ(steps, (std::vector<BarState>{{1, 3, true}, {2, 3, true}, {3, 3, true}}));
        if (run == 1) {
            ASSERT_FALSE(FBar.empty());
            EXPECT_EQ(FBar.front().Value, 0);
        }
        ASSERT_TRUE(QpdfCheck(out));
        const std::vector<PageSize> sizes = PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 3u);
        EXPECT_NEAR(sizes[1].Width, 30, 0.01);
        EXPECT_NEAR(sizes[1].Height, 90, 0.01);
    }
    FForm.hide();
    EXPECT_EQ(FOpened, (std::vector<std::string>{out, out}));
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"in.tiff", "out.PDF"}));
}

// The window reads what the command reads: a JPEG goes into the PDF with its own bytes.
TEST_F(FormTest, ConvertsAJpeg) {
    const std::string in = FDir.File("photo.jpg"), out = FDir.File("photo.pdf");
    const std::vector<std::uint8_t> jpeg = MakeJpeg(64, 40, 3);
    WriteFileBytes(in, jpeg);
    FForm.EFrom->setText(QString::fromStdString(in));
    FForm.ETo->setText(QString::fromStdString(out));
    FForm.Button1->click();
    EXPECT_TRUE(FMessages.empty()) << FMessages.front().toStdString();
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<PageSize> sizes = PdfPageSizes(out);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].Width, 48, 0.01);
    ASSERT_EQ(test::Run({"pdfimages", "-j", out, FDir.File("x")}).ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(FDir.File("x-000.jpg")), jpeg);
    EXPECT_EQ(FOpened, (std::vector<std::string>{out}));
}

TEST_F(FormTest, FailuresShowClassAndMessage) {
    const std::string in = FDir.File("in.tiff");
    MakeTiff(in, {{.Width = 16, .Height = 16}});
    const struct {
        std::string From, To;
        QString Text;
    } cases[] = {
        {FDir.File("missing.tiff"), FDir.File("out.pdf"),
         "EGdipError: (GDI+ Error) The specified image file or metafile cannot be found"},
        {in, FDir.File("no/dir/out.pdf"),
         "EFileCreateError: " + QString::fromStdString(FileCreateMessage)},
    };
    for (const auto& c : cases) {
        FMessages.clear();
        FBar.clear();
        FForm.EFrom->setText(QString::fromStdString(c.From));
        FForm.ETo->setText(QString::fromStdString(c.To));
        FForm.Button1->click();
        ASSERT_EQ(FMessages.size(), 1u);
        EXPECT_EQ(FMessages[0], c.Text);
        EXPECT_TRUE(FForm.PB->isHidden());
    }
    EXPECT_TRUE(FOpened.empty());
    EXPECT_EQ(DirectoryNames(FDir.Path().string()), (std::vector<std::string>{"in.tiff"}));
}

TEST_F(FormTest, EmptyEditsDoNothing) {
    const std::string in = FDir.File("in.tiff");
    MakeTiff(in, {{.Width = 16, .Height = 16}});
    for (const auto& [from, to] :
         {std::pair<QString, QString>{"", "x.pdf"}, {QString::fromStdString(in), ""}}) {
        FForm.EFrom->setText(from);
        FForm.ETo->setText(to);
        FForm.Button1->click();
    }
    EXPECT_TRUE(FMessages.empty());
    EXPECT_TRUE(FBar.empty());
    EXPECT_TRUE(FForm.PB->isHidden());
    EXPECT_EQ(DirectoryNames(FDir.Path().string()), (std::vector<std::string>{"in.tiff"}));
}

/// Drops `paths` (as a file manager does: file URLs) onto the form at `at`.
void Drop(TForm1& form, const std::vector<std::string>& paths, QPoint at = {160, 75}) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
}

std::vector<std::string> Rows(const TForm1& form, int column) {
    std::vector<std::string> rows;
    for (int i = 0; i < form.SourceList->topLevelItemCount(); ++i) {
        rows.push_back(form.SourceList->topLevelItem(i)->text(column).toStdString());
    }
    return rows;
}

TEST_F(FormTest, DroppedFilesFillTheSourceOrMakeAList) {
    const std::string a = FDir.File("a.tiff"), b = FDir.File("b.jpg");
    MakeTiff(a, {{.Width = 16, .Height = 16}, {.Width = 8, .Height = 8}});
    WriteFileBytes(b, MakeJpeg(16, 8, 3));
    std::filesystem::create_directory(FDir.File("folder"));
    MakeTiff(FDir.File("folder/2.tif"), {{.Width = 16, .Height = 16}});
    MakeTiff(FDir.File("folder/1.tif"), {{.Width = 16, .Height = 16}});
    WriteFileText(FDir.File("folder/notes.txt"), "not an image");
    const QString q = "\"";
    const struct {
        const char* Name;
        std::vector<std::string> Dropped;
        QString Source;
        std::vector<std::string> List;
    } cases[] = {
        {"one file", {a}, QString::fromStdString(a), {}},
        {"several files", {b, a}, q + b.c_str() + q + " " + q + a.c_str() + q, {"b.jpg", "a.tiff"}},
        {"a folder",
         {FDir.File("folder")},
         QString::fromStdString(FDir.File("folder")),
         {"1.tif", "2.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Drop(FForm, c.Dropped);
        EXPECT_EQ(FForm.EFrom->text(), c.Source);
        EXPECT_EQ(Rows(FForm, 0), c.List);
        EXPECT_EQ(FForm.SourceList->isHidden(), c.List.empty());
        EXPECT_EQ(FForm.CMerge->isHidden(), c.List.empty());
        if (c.List.empty()) {
            EXPECT_EQ(FForm.size(), QSize(323, 118));
        } else {
            EXPECT_GT(FForm.height(), FForm.SourceList->geometry().bottom());
            EXPECT_GE(FForm.SourceList->y(), 118);
        }
    }
    // One name dropped on "Ziel:" is the target; typing a source by hand ends the list.
    Drop(FForm, {FDir.File("folder")});
    Drop(FForm, {FDir.Path().string()}, FForm.ETo->geometry().center());
    EXPECT_EQ(FForm.ETo->text().toStdString(), FDir.Path().string());
    EXPECT_EQ(Rows(FForm, 0).size(), 2u);
    FForm.EFrom->setFocus();
    QTest::keyClick(FForm.EFrom, Qt::Key_X);
    EXPECT_TRUE(Rows(FForm, 0).empty());
    EXPECT_EQ(FForm.size(), QSize(323, 118));
    EXPECT_TRUE(FMessages.empty());
}

// A list becomes one PDF beside each source, or in the folder "Ziel:" names, or one PDF;
// a file that fails is marked and the others go on; the bar runs over all pages.
TEST_F(FormTest, AListIsConvertedFileByFileOrIntoOne) {
    const std::string a = FDir.File("a.tiff"), b = FDir.File("b.jpg"), bad = FDir.File("bad.tif");
    MakeTiff(a, {{.Width = 16, .Height = 16}, {.Width = 8, .Height = 8}});
    WriteFileBytes(b, MakeJpeg(16, 8, 3));
    WriteFileText(bad, "II*"); // a TIFF's first bytes, and nothing more
    // A PNG whose header reads but whose image data is torn: it fails mid-way, once its page
    // is begun.
    const std::string torn = FDir.File("torn.png");
    TPngImage png{.Width = 16, .Height = 16};
    FillPngPattern(png);
    WritePng(torn, png);
    std::vector<std::uint8_t> bytes = ReadFileBytes(torn);
    const char* const tag = "IDAT";
    const auto idat = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
    ASSERT_NE(idat, bytes.end());
    idat[6] ^= 0xFF;
    WriteFileBytes(torn, bytes);
    ASSERT_EQ(CountInputPages(torn), 1u);
    const std::string outDir = FDir.File("out");
    std::filesystem::create_directory(outDir);
    const struct {
        const char* Name;
        std::string To;
        bool Merge;
        std::vector<std::string> Written;
        std::vector<int> Pages;
    } cases[] = {
        {"beside the sources", "", false, {FDir.File("a.pdf"), FDir.File("b.pdf")}, {2, 1}},
        {"into a folder", outDir, false, {outDir + "/a.pdf", outDir + "/b.pdf"}, {2, 1}},
        {"into one PDF", FDir.File("all.pdf"), true, {FDir.File("all.pdf")}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FBar.clear();
        FOpened.clear();
        Drop(FForm, {a, bad, torn, b});
        FForm.ETo->setText(QString::fromStdString(c.To));
        FForm.CMerge->setChecked(c.Merge);
        FForm.Button1->click();
        EXPECT_TRUE(FMessages.empty()) << FMessages.front().toStdString();
        EXPECT_TRUE(FForm.PB->isHidden());
        const std::vector<std::string> states = Rows(FForm, 1);
        ASSERT_EQ(states.size(), 4u);
        EXPECT_EQ(states[0], "fertig");
        EXPECT_EQ(states[1].rfind("Fehler: EGdipError: ", 0), 0u) << states[1];
        EXPECT_EQ(states[2].rfind("Fehler: ", 0), 0u) << states[2];
        EXPECT_EQ(states[3], "fertig");
        ASSERT_FALSE(FBar.empty());
        EXPECT_EQ(FBar.back(), (BarState{4, 4, true}));
        for (std::size_t i = 0; i < c.Written.size(); ++i) {
            ASSERT_TRUE(QpdfCheck(c.Written[i]));
            EXPECT_EQ(PdfPageSizes(c.Written[i]).size(), static_cast<std::size_t>(c.Pages[i]));
            std::filesystem::remove(c.Written[i]);
        }
        // Only the one PDF of a merged list is opened.
        EXPECT_EQ(FOpened, c.Merge ? c.Written : std::vector<std::string>{});
    }
    EXPECT_EQ(DirectoryNames(FDir.Path().string()),
              (std::vector<std::string>{"a.tiff", "b.jpg", "bad.tif", "out", "torn.png"}));

    // "Ziel:" that is neither empty nor a folder is refused for a list of PDFs each; two
    // sources of one name are not written over each other.
    FForm.CMerge->setChecked(false);
    FForm.ETo->setText(QString::fromStdString(FDir.File("x.pdf")));
    FForm.Button1->click();
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0].toStdString(), "Ziel: ist kein Ordner: " + FDir.File("x.pdf"));
    std::filesystem::rename(b, FDir.File("a.jpg"));
    Drop(FForm, {a, FDir.File("a.jpg")});
    FForm.ETo->clear();
    FForm.Button1->click();
    EXPECT_EQ(Rows(FForm, 1),
              (std::vector<std::string>{"fertig", TForm1::CStateSameTarget.toStdString()}));
    EXPECT_EQ(PdfPageSizes(FDir.File("a.pdf")).size(), 2u);
}

// Escape, "Abbrechen" or closing the window stop after the current page and leave no file;
// the window handles events meanwhile, and the rest of a list is marked cancelled.
TEST_F(FormTest, CancellingMidWayLeavesNoFile) {
    std::vector<TTestFrame> frames(12, {.Width = 1200, .Height = 1200});
    const std::string in = FDir.File("long.tiff"), other = FDir.File("other.tiff");
    MakeTiff(in, frames);
    MakeTiff(other, {{.Width = 16, .Height = 16}});
    enum { Escape, Button, Close } how = Escape;
    QObject::connect(FForm.PB, &QProgressBar::valueChanged, &FForm, [this, &how](int value) {
        if (value == 2) {
            EXPECT_TRUE(FForm.Converting());
            EXPECT_TRUE(FForm.BCancel->isVisible());
            EXPECT_FALSE(FForm.Button1->isEnabled());
            // The bar and "Abbrechen" share the bottom row, and nothing else is there.
            EXPECT_TRUE(FForm.BOptions->isHidden());
            EXPECT_FALSE(FForm.PB->geometry().intersects(FForm.BCancel->geometry()));
            EXPECT_EQ(FForm.PB->y(), 95);
            if (how == Escape) {
                QTest::keyClick(&FForm, Qt::Key_Escape);
            } else if (how == Button) {
                FForm.BCancel->click();
            } else {
                // Closing waits for the conversion to stop.
                EXPECT_FALSE(FForm.close());
                EXPECT_TRUE(FForm.isVisible());
            }
        }
    });
    const struct {
        decltype(how) How;
        bool List;
    } cases[] = {{Escape, false}, {Button, true}, {Close, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.How));
        how = c.How;
        FForm.show();
        FBar.clear();
        if (c.List) {
            Drop(FForm, {in, other});
            FForm.ETo->clear();
        } else {
            FForm.SetSourceList({});
            FForm.EFrom->setText(QString::fromStdString(in));
            FForm.ETo->setText(QString::fromStdString(FDir.File("long.pdf")));
        }
        FForm.Button1->click();
        EXPECT_FALSE(FForm.Converting());
        EXPECT_EQ(FForm.isHidden(), c.How == Close);
        EXPECT_TRUE(FForm.PB->isHidden());
        EXPECT_TRUE(FForm.BCancel->isHidden());
        EXPECT_TRUE(FForm.Button1->isEnabled());
        EXPECT_FALSE(FForm.BOptions->isHidden());
        EXPECT_EQ(FForm.PB->geometry(), QRect(8, 95, 307, 17));
        ASSERT_FALSE(FBar.empty());
        EXPECT_LT(FBar.back().Value, 12);
        EXPECT_EQ(DirectoryNames(FDir.Path().string()),
                  (std::vector<std::string>{"long.tiff", "other.tiff"}));
        if (c.List) {
            EXPECT_EQ(Rows(FForm, 1), (std::vector<std::string>{"abgebrochen", "abgebrochen"}));
        }
    }
    FForm.hide();
    EXPECT_TRUE(FMessages.empty());
    EXPECT_TRUE(FOpened.empty());
}

TEST_F(FormTest, EnterConvertsAndPressesAFocusedButton) {
    const std::string in = FDir.File("in.tiff"), out = FDir.File("out.pdf");
    MakeTiff(in, {{.Width = 16, .Height = 16}});
    FForm.show();
    FForm.EFrom->setText(QString::fromStdString(in));
    FForm.ETo->setText(QString::fromStdString(out));
    FForm.ETo->setFocus();
    QTest::keyClick(FForm.ETo, Qt::Key_Return);
    EXPECT_EQ(FOpened, (std::vector<std::string>{out}));
    ASSERT_TRUE(QpdfCheck(out));
    bool browsed = false;
    FForm.ExecuteDialog = [&](QFileDialog&) { return browsed = true, false; };
    FForm.Button3->setFocus();
    QTest::keyClick(FForm.Button3, Qt::Key_Enter);
    EXPECT_TRUE(browsed);
    // The fields keep their texts and are reached by Alt and a letter.
    QTest::keyClick(&FForm, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), FForm.EFrom);
    QTest::keyClick(&FForm, Qt::Key_Z, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), FForm.ETo);
    FForm.hide();
    EXPECT_EQ(FOpened.size(), 1u);
    for (QWidget* w : std::initializer_list<QWidget*>{FForm.EFrom, FForm.ETo, FForm.Button2,
                                                      FForm.Button3, FForm.PB, FForm.SourceList}) {
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    }
    EXPECT_EQ(FForm.EFrom->accessibleName(), "Quelle");
    EXPECT_EQ(FForm.ETo->accessibleName(), "Ziel");
}

// With nothing new touched the window writes what the conversion core writes on the window's
// road, byte for byte.
TEST_F(FormTest, DefaultsGiveTheBytesOfTheWindowsRoad) {
    SetClock([] { return std::time_t{1766000000}; });
    const std::string in = FDir.File("in.tiff"), out = FDir.File("out.pdf");
    MakeTiff(in, {{.Width = 80, .Height = 40}, {.Width = 40, .Height = 120}});
    FForm.EFrom->setText(QString::fromStdString(in));
    FForm.ETo->setText(QString::fromStdString(out));
    FForm.Button1->click();
    ASSERT_TRUE(QpdfCheck(out));
    const std::vector<std::uint8_t> window = ReadFileBytes(out);
    std::filesystem::remove(out);
    TConversionOptions options;
    options.PageSize = TPageSizeRule::psPixels;
    options.Mode = TConversionMode::cmJPEG;
    options.OpenAfterCreate = false;
    ConvertTiffToPdf(in, out, options);
    EXPECT_EQ(ReadFileBytes(out), window);
    SetClock({});
}

/// The images' encodings of `pdf` as pdfimages lists them ("jpeg", "image", "ccitt").
std::vector<std::string> ImageEncodings(const std::string& pdf) {
    const CommandResult listed = test::Run({"pdfimages", "-list", pdf});
    std::vector<std::string> encodings;
    std::istringstream lines(listed.Output);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n >= 2) {
            std::istringstream words(line);
            std::string word;
            for (int w = 0; w < 9 && words >> word; ++w) {
            }
            encodings.push_back(word);
        }
    }
    return encodings;
}

// The options area is closed at first and leaves the window's road alone while closed; its
// choices take effect while it is open and are remembered by the next window.
TEST_F(FormTest, OptionsAreRememberedAndUsedOnlyWhileOpen) {
    EXPECT_FALSE(FForm.BOptions->isChecked());
    EXPECT_TRUE(FForm.OptionsArea->isHidden());
    const std::string in = FDir.File("in.tiff"), out = FDir.File("out.pdf");
    MakeTiff(in, {{.Width = 96, .Height = 48}, {.Width = 64, .Height = 64, .Bilevel = true}});
    // 192 dpi: the page from the file's resolution is half the pixel size.
    ASSERT_EQ(test::Run({"tiffset", "-s", "282", "192", in}).ExitCode, 0);
    ASSERT_EQ(test::Run({"tiffset", "-s", "283", "192", in}).ExitCode, 0);
    ASSERT_EQ(test::Run({"tiffset", "-s", "296", "2", in}).ExitCode, 0);
    {
        TForm1 first;
        first.show();
        first.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
        QTest::keyClick(&first, Qt::Key_O, Qt::AltModifier);
        // A mnemonic presses its button as a click the user sees, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return first.BOptions->isChecked(); }, 2000));
        EXPECT_TRUE(first.OptionsArea->isVisible());
        EXPECT_EQ(first.height(), first.OptionsArea->geometry().bottom() + 7);
        first.CPageSize->setCurrentIndex(1);
        first.CMode->setCurrentIndex(2);
        first.CBilevel->setCurrentIndex(1);
        first.EQuality->setValue(80);
        first.CArchival->setChecked(true);
        first.hide();
    }
    TForm1 second;
    second.ShowMessage = [this](const QString& text) { FMessages.push_back(text); };
    EXPECT_TRUE(second.BOptions->isChecked());
    EXPECT_FALSE(second.OptionsArea->isHidden());
    EXPECT_EQ(second.CPageSize->currentText(), "Aus der Auflösung der Datei");
    EXPECT_EQ(second.CMode->currentText(), "Verlustfrei");
    EXPECT_EQ(second.CBilevel->currentText(), "JBIG2, verlustfrei");
    EXPECT_EQ(second.EQuality->value(), 80);
    EXPECT_TRUE(second.CArchival->isChecked());
    second.EFrom->setText(QString::fromStdString(in));
    second.ETo->setText(QString::fromStdString(out));
    const struct {
        bool Open;
        double Width;
        std::vector<std::string> Encodings;
    } cases[] = {{true, 36, {"image", "jbig2"}}, {false, 72, {"jpeg", "jpeg"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Open);
        second.BOptions->setChecked(c.Open);
        EXPECT_EQ(second.OptionsArea->isHidden(), !c.Open);
        second.Button1->click();
        ASSERT_TRUE(FMessages.empty()) << FMessages.front().toStdString();
        ASSERT_TRUE(QpdfCheck(out));
        const std::vector<PageSize> sizes = PdfPageSizes(out);
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_NEAR(sizes[0].Width, c.Width, 0.01);
        EXPECT_EQ(ImageEncodings(out), c.Encodings);
        EXPECT_EQ(static_cast<bool>(PdfACheck(out)), c.Open);
    }
    // Closing is remembered too; the choices stay.
    TForm1 third;
    EXPECT_FALSE(third.BOptions->isChecked());
    EXPECT_EQ(third.CMode->currentText(), "Verlustfrei");
    QSettings(QSettings::IniFormat, QSettings::UserScope, "pressglint", "pressglint-gui").clear();
}

} // namespace
} // namespace pressglint::test
